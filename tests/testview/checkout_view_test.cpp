// The I/O checkout beside the test dialog, on the offscreen platform against kvr-sim whose inputs
// follow a schedule: the recording at the right cycles, the checklist ticking itself, the
// chattering input flagged, the timeline zoomed and scrolled by the mouse, the PDF (its pages and
// its text layer), CSV and PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <fstream>
#include <functional>

#include "CheckoutView.h"
#include "ConnectedLine.h"
#include "ScratchDir.h"
#include "SimProcess.h"
#include "TestView.h"

namespace {

bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The text layer of a PDF that Qt wrote: each font's glyph codes through its ToUnicode map, the
// glyphs of one text object (BT .. ET) joined, one text object a line. Qt writes a glyph per Tj
// with its font chosen by Tf; the content streams are deflated, the maps are not.
QString PdfText(const QByteArray& pdf) {
    // The objects by number: their bodies, streams inflated.
    QMap<int, QByteArray> bodies;
    QMap<int, QByteArray> streams;
    const QRegularExpression objStart(QStringLiteral("(\\d+) 0 obj"));
    const QString latin = QString::fromLatin1(pdf);
    for (auto it = objStart.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        const qsizetype from = m.capturedEnd();
        const qsizetype to = pdf.indexOf("endobj", from);
        if (to < 0) break;
        const QByteArray body = pdf.mid(from, to - from);
        const int number = m.captured(1).toInt();
        bodies[number] = body;
        const qsizetype s = body.indexOf("stream\n");
        const qsizetype e = body.lastIndexOf("endstream");
        if (s < 0 || e < 0) continue;
        QByteArray data = body.mid(s + 7, e - s - 7);
        if (data.endsWith('\n')) data.chop(1);
        // qUncompress wants the size first; it grows its buffer past a size too small.
        QByteArray sized(4, '\0');
        sized[3] = 1;
        const QByteArray inflated = qUncompress(sized + data);
        streams[number] = inflated.isEmpty() ? data : inflated;
    }
    // Each font's map, by the name the pages give the font.
    QMap<QByteArray, QMap<int, QString>> fonts;
    const QRegularExpression fontRef(QStringLiteral("/(F\\d+) (\\d+) 0 R"));
    const QRegularExpression toUnicode(QStringLiteral("/ToUnicode (\\d+) 0 R"));
    const QRegularExpression range(QStringLiteral("<([0-9A-Fa-f]+)> <([0-9A-Fa-f]+)> \\[([^\\]]*)\\]"));
    const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
        for (auto f = fontRef.globalMatch(QString::fromLatin1(it.value())); f.hasNext();) {
            const auto m = f.next();
            const auto u = toUnicode.match(QString::fromLatin1(bodies.value(m.captured(2).toInt())));
            if (!u.hasMatch()) continue;
            QMap<int, QString> map;
            const QString cmap = QString::fromLatin1(streams.value(u.captured(1).toInt()));
            for (auto r = range.globalMatch(cmap); r.hasNext();) {
                const auto rm = r.next();
                int code = rm.captured(1).toInt(nullptr, 16);
                for (auto h = hex.globalMatch(rm.captured(3)); h.hasNext();)
                    map[code++] = QString(QChar(h.next().captured(1).toUShort(nullptr, 16)));
            }
            fonts[m.captured(1).toLatin1()] = map;
        }
    }
    QString text;
    const QRegularExpression token(QStringLiteral("/(F\\d+) [\\d.]+ Tf|<([0-9A-Fa-f]+)> Tj|(ET)"));
    for (const QByteArray& content : streams) {
        if (!content.contains(" Tj")) continue;
        QMap<int, QString> font;
        for (auto t = token.globalMatch(QString::fromLatin1(content)); t.hasNext();) {
            const auto m = t.next();
            if (!m.captured(1).isEmpty()) {
                font = fonts.value(m.captured(1).toLatin1());
            } else if (!m.captured(3).isEmpty()) {
                text += QLatin1Char('\n');
            } else {
                const QString glyphs = m.captured(2);
                for (qsizetype i = 0; i + 4 <= glyphs.size(); i += 4)
                    text += font.value(glyphs.mid(i, 4).toInt(nullptr, 16), QStringLiteral("?"));
            }
        }
    }
    // Qt's map gives the space glyph as a tab.
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

TestSample Sample(std::uint16_t inputs, std::uint16_t outputs, std::uint16_t counter0 = 0) {
    TestSample s;
    s.ok = s.inputsRead = s.countersRead = s.outputsRead = true;
    s.inputStates = inputs;
    s.outputStates = outputs;
    s.counters[0] = counter0;
    return s;
}

TEST(CheckoutView, TheTestDialogRecordsItsPollAndTheChecklistTicksItself) {
    ScratchDir dir;
    const std::string script = dir.path() + "/inputs.txt";
    {
        // Input 0 ON from 1.5 s to 3.5 s; input 1 ten pulses within 20 ms at 2 s.
        std::ofstream s(script);
        s << "0 0\n1500 0x0001\n";
        for (int i = 0; i < 20; ++i) s << 2000 + i << (i % 2 ? " 0x0001\n" : " 0x0003\n");
        s << "3500 0x0000\n";
    }
    OpenedModule m({"--type", "0", "--script", script});
    ASSERT_TRUE(m.opened);
    CTestView dlg(m.line, 0);
    CheckoutHeader header;
    header.name = "<H16AIN42UNIV>";
    header.type = 0;
    header.firmware = "01.02";
    header.address = 1;
    header.speed = 115200;
    header.params = {{"Адрес", "1"}};
    dlg.setCheckoutHeader(header);
    // The dialog's own controls stay; the checkout is a button beside the caption.
    ASSERT_NE(dlg.checkoutButton(), nullptr);
    EXPECT_EQ(dlg.checkoutButton()->text(), "Проверка входов и выходов...");
    EXPECT_EQ(dlg.windowTitle(), "Тестирование модуля");
    dlg.show();
    ASSERT_TRUE(ProcessUntil([&] { return dlg.recording().cycles() >= 1; }));
    // Output 1 switched by its button after the first cycle.
    QTest::mouseClick(dlg.outputsList()->button(1), Qt::LeftButton);
    const std::uint32_t clickedBefore = dlg.recording().cycles();
    QTest::mouseClick(dlg.checkoutButton(), Qt::LeftButton);
    CCheckoutDialog* co = dlg.checkoutDialog();
    ASSERT_NE(co, nullptr);
    EXPECT_TRUE(co->isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return dlg.recording().cycles() >= 6; }));
    dlg.reject();

    const CheckoutRecording& r = dlg.recording();
    const ChannelCheck& in0 = *r.channel(true, 0);
    EXPECT_TRUE(in0.proven());
    ASSERT_EQ(r.events(0).size(), 3u);
    EXPECT_EQ(r.events(0)[2].cycle - r.events(0)[1].cycle, 2u);  // ON for two seconds
    const ChannelCheck& in1 = *r.channel(true, 1);
    EXPECT_EQ(in1.counterIncrements, 10u);
    EXPECT_TRUE(in1.chattering());
    const ChannelCheck& out1 = *r.channel(false, 1);
    EXPECT_EQ(out1.firstSwitchCycle, clickedBefore + 1);  // written by the next cycle
    EXPECT_EQ(out1.firstOnCycle, clickedBefore + 2);      // and read back by the one after
    EXPECT_FALSE(out1.proven());

    // The checklist: the ticks, the chattering row, the person's confirmation and note.
    QTableWidget* list = co->checklist();
    ASSERT_EQ(list->rowCount(), 18);
    EXPECT_EQ(list->item(0, kColSeenOn)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(0, kColSeenOff)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(2, kColSeenOn)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1, kColChannel)->text(), QStringLiteral("Вход 1 \u26A0 10"));
    EXPECT_TRUE(list->item(1, kColResult)->text().contains("дребезг: 10 имп."));
    EXPECT_EQ(list->item(17, kColSwitched)->checkState(), Qt::Checked);
    const int proven = r.provenCount();  // input 0, and input 1 if a cycle caught it ON
    EXPECT_EQ(proven, in1.proven() ? 2 : 1);
    EXPECT_EQ(co->progressLabel()->text(), QStringLiteral("%1 из 18 каналов проверено").arg(proven));
    list->item(17, kColConfirmed)->setCheckState(Qt::Checked);
    EXPECT_TRUE(r.channel(false, 1)->confirmed);
    EXPECT_EQ(co->progressLabel()->text(), QStringLiteral("%1 из 18 каналов проверено").arg(proven + 1));
    list->item(2, kColNote)->setText("=нет провода <3>");
    EXPECT_EQ(r.channel(true, 2)->note, "=нет провода <3>");
    co->engineerEdit()->setText("Петров П.П.");

    // The report: PDF with its pages, CSV with the recording; the timeline as PNG.
    const QString pdf = QString::fromStdString(dir.path() + "/report.pdf");
    const QString csv = QString::fromStdString(dir.path() + "/report.csv");
    const QString png = QString::fromStdString(dir.path() + "/timeline.png");
    QString error;
    ASSERT_TRUE(co->saveReport(pdf, csv, error)) << error.toStdString();
    const QByteArray pdfBytes = ReadAll(pdf);
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-"));
    EXPECT_TRUE(pdfBytes.trimmed().endsWith("%%EOF"));
    // The page objects (not the page tree): the report takes more than one A4 page.
    const auto pages =
        QString::fromLatin1(pdfBytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    EXPECT_GE(pages, 2) << pages;
    // For looking at it: QRT_CHECKOUT_KEEP=folder keeps the files.
    if (const QString keep = qEnvironmentVariable("QRT_CHECKOUT_KEEP"); !keep.isEmpty()) {
        QFile::copy(pdf, keep + QStringLiteral("/report.pdf"));
        QFile::copy(csv, keep + QStringLiteral("/report.csv"));
    }
    // A4 at 72 points an inch: 595 x 842.
    EXPECT_TRUE(pdfBytes.contains("/MediaBox [0 0 595") || pdfBytes.contains("/MediaBox [0 0 595."))
        << pdfBytes.left(2000).toStdString();
    EXPECT_GT(pdfBytes.size(), 5000);
    // Its text layer says what the report says.
    const QString text = PdfText(pdfBytes);
    for (const QString& said :
         {QStringLiteral("Протокол проверки входов и выходов"), QStringLiteral("<H16AIN42UNIV>"),
          QStringLiteral("KVR-H16I2O-485"), QStringLiteral("%1 из 18 каналов проверено").arg(proven + 1),
          QStringLiteral("Вход 1 \u26A0 10"), QStringLiteral("дребезг: 10 имп."),
          QStringLiteral("=нет провода <3>"), QStringLiteral("Выход 1"), QStringLiteral("Инженер (Ф.И.О.):"),
          QStringLiteral("Петров П.П."), QStringLiteral("Подпись:")})
        EXPECT_TRUE(text.contains(said)) << said.toStdString() << "\n" << text.toStdString();
    const QByteArray csvBytes = ReadAll(csv);
    EXPECT_TRUE(csvBytes.startsWith("kind,cycle,time_ms,channel,state,counter,text\r\n"));
    EXPECT_TRUE(csvBytes.contains("\r\nname,,,,,,<H16AIN42UNIV>\r\n"));
    EXPECT_TRUE(csvBytes.contains("\r\nengineer,,,,,,Петров П.П.\r\n"));
    EXPECT_TRUE(csvBytes.contains("\r\nconfirmed,,,out1,,,\r\n"));
    EXPECT_TRUE(csvBytes.contains("\r\nnote,,,in2,,,'=нет провода <3>\r\n"));
    EXPECT_TRUE(csvBytes.contains(QStringLiteral("\r\nswitch,%1,").arg(clickedBefore + 1).toUtf8()));
    CheckoutHeader back;
    CheckoutRecording again;
    std::string readError;
    ASSERT_TRUE(ReadCheckoutCsv(csvBytes.toStdString(), back, again, readError)) << readError;
    EXPECT_EQ(again.provenCount(), proven + 1);
    EXPECT_EQ(back.engineer, "Петров П.П.");

    co->timeline()->resize(640, 300);
    ASSERT_TRUE(co->savePng(png, error)) << error.toStdString();
    if (const QString keep = qEnvironmentVariable("QRT_CHECKOUT_KEEP"); !keep.isEmpty())
        QFile::copy(png, keep + QStringLiteral("/timeline.png"));
    const QImage image(png);
    EXPECT_EQ(image.size(), co->timeline()->size() * co->timeline()->devicePixelRatio());
}

TEST(CheckoutView, TheTimelineZoomsByTheWheelAndScrollsByDragging) {
    CheckoutRecording r;
    r.start(2, 1);
    for (std::uint32_t c = 0; c < 3600; ++c)
        r.addCycle(Sample(c % 20 < 10 ? 1 : 0, 0, static_cast<std::uint16_t>(c / 20)), c * 1000);
    CTimelineView view(r);
    view.resize(800, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const double all = view.cyclesPerPixel();
    EXPECT_NEAR(all * (800 - view.labelWidth() - 4), 3600, 1);
    EXPECT_TRUE(view.following());

    // The wheel forward zooms in about the mouse: the cycle under it stays under it.
    const int x = view.labelWidth() + 300;
    const double under = view.firstCycle() + 300 * view.cyclesPerPixel();
    QWheelEvent in(QPointF(x, 50), view.mapToGlobal(QPointF(x, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    for (int i = 0; i < 8; ++i) QApplication::sendEvent(&view, &in);
    EXPECT_LT(view.cyclesPerPixel(), all / 5);
    EXPECT_FALSE(view.following());
    EXPECT_NEAR(view.firstCycle() + 300 * view.cyclesPerPixel(), under, 1);

    // Dragging to the left shows later cycles.
    const double before = view.firstCycle();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 50), view.mapToGlobal(QPointF(300, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 50));
    EXPECT_NEAR(view.firstCycle() - before, 100 * view.cyclesPerPixel(), 0.01);

    // The wheel back out stops at the whole recording.
    QWheelEvent out(QPointF(x, 50), view.mapToGlobal(QPointF(x, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    for (int i = 0; i < 40; ++i) QApplication::sendEvent(&view, &out);
    EXPECT_NEAR(view.cyclesPerPixel(), all, 1e-9);
    EXPECT_EQ(view.firstCycle(), 1.0);

    // The picture: the view's size, the ON spans of input 0 drawn in its row.
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.size(), view.size() * view.devicePixelRatio());
    const int rowY = view.rowHeight() / 2;
    bool green = false;
    for (int px = view.labelWidth(); px < 790 && !green; ++px)
        green = shot.pixelColor(px, rowY) == QColor(0x2f, 0x7d, 0x32);
    EXPECT_TRUE(green);
}

}  // namespace
