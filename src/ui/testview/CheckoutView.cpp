/*
 * Shows a recording of channel checks as a timeline above a checklist and saves it as PDF, CSV or
 * PNG. DrawTimeline paints for both the screen and the PDF from a first cycle and a number of
 * cycles per pixel; CTimelineView keeps that pair in first_ and perPixel_ and changes it on wheel,
 * drag and resize. The dialog writes confirmations and notes into the recording and then refills
 * the table from it, so the table holds no state of its own. When the recording has changed
 * elsewhere, refresh() brings both halves up to date. Cycles are counted from 1.
 */
#include "CheckoutView.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ops/CheckoutReport.h"
#include "text/OpsMsg.h"

namespace {

// The closest zoom. Scales are kept as cycles per pixel, so this becomes their lower limit, 1/64.
constexpr double kMostPixelsPerCycle = 64.0;

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A chattering channel gets a warning sign and its number of counter increments, so its label can
// grow while recording goes on.
QString Label(const ChannelCheck& c) {
    QString label = Q(CheckoutChannelName(c));
    if (c.chattering()) label += QStringLiteral(" \u26A0 %1").arg(c.counterIncrements);
    return label;
}

// Hours are neither padded nor wrapped at a day: 3725000 ms gives 3725 s and so "1:02:05".
QString Clock(std::uint32_t ms) {
    const std::uint32_t s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Draws the recording's cycles [first, first + width * perPixel) into `size`.
void DrawTimeline(QPainter& p, const QSize& size, const CheckoutRecording& r, double first, double perPixel,
                  int labelWidth, int rowHeight) {
    const QFontMetrics fm(p.font());
    const int axis = fm.height() + 8;
    // The same sum as CTimelineView::plotWidth(). The two must agree, or the cycle under the
    // pointer would differ from the one drawn there.
    const int plot = std::max(1, size.width() - labelWidth - 4);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // Cycle to horizontal position. With labelWidth 100, first 1 and perPixel 2, cycle 11 lands at
    // 100 + 10 / 2 = 105.
    const auto x = [&](double cycle) { return labelWidth + (cycle - first) / perPixel; };
    const double last = first + plot * perPixel;  // first cycle past the view
    const auto& checks = r.channels();
    // Used for binary search, so gaps and events must both be sorted by cycle.
    const auto byCycle = [](const CheckoutEvent& e, double c) { return e.cycle < c; };

    for (std::size_t i = 0; i < checks.size(); ++i) {
        const ChannelCheck& c = checks[i];
        const int y = static_cast<int>(i) * rowHeight;
        if (i % 2 == 0) p.fillRect(QRect(labelWidth, y, plot, rowHeight), QColor(0xf2, 0xf2, 0xf2));
        p.setPen(c.chattering() ? QColor(0xc0, 0, 0) : Qt::black);
        p.drawText(QRect(4, y, labelWidth - 6, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, Label(c));

        // The clip keeps triangles and bars out of the labels and the neighbouring rows; the
        // restore at the end of the row lifts it again for the next label.
        p.save();
        p.setClipRect(QRect(labelWidth, y, plot, rowHeight));
        // Unread cycles of the channel's side.
        const auto& gaps = r.gaps(c.input ? 0 : 1);
        // At most one gap is drawn per pixel column, which bounds the work when many cycles share
        // a pixel.
        int lastGapPx = -1;
        // The search starts a cycle early because a gap is one cycle wide: with first at 10.5, the
        // gap of cycle 10 still covers the view up to 11.
        for (auto it = std::lower_bound(gaps.begin(), gaps.end(), first - 1, byCycle);
             it != gaps.end() && it->cycle < last; ++it) {
            const int px = static_cast<int>(x(it->cycle));
            if (px == lastGapPx) continue;
            lastGapPx = px;
            p.fillRect(QRectF(x(it->cycle), y + 2, std::max(1.0, 1.0 / perPixel), rowHeight - 4),
                       QColor(0xbb, 0xbb, 0xbb));
        }

        const auto& events = r.events(i);
        auto it = std::lower_bound(events.begin(), events.end(), first, byCycle);
        // The state and counter at the view's left edge: the last read before it.
        bool state = false;
        // Until a read is found there is nothing to compare with, so the first counter value ever
        // seen draws no tick.
        bool counterKnown = false;
        std::uint16_t counter = 0;
        // Switch marks are stepped over, as they carry a command and not a read state. Without an
        // earlier read the channel counts as OFF.
        for (auto back = it; back != events.begin();) {
            --back;
            if (back->mark == CheckoutMark::On || back->mark == CheckoutMark::Off) {
                state = back->mark == CheckoutMark::On;
                counter = back->counter;
                counterKnown = true;
                break;
            }
        }
        const QColor bar = !c.input         ? QColor(0x1f, 0x5f, 0xbf)
                           : c.chattering() ? QColor(0xd0, 0x40, 0x40)
                                            : QColor(0x2f, 0x7d, 0x32);
        // A span already ON at the left edge is drawn from the edge, not from its true start.
        double onSince = first;
        // ON spans closer than a pixel are drawn as one bar: at full zoom-out a frame costs at
        // most a rectangle per pixel, however many spans the recording holds.
        double barFrom = -1;
        double barTo = -1;
        const auto flushBar = [&] {
            // -1 means no bar is waiting. Real positions cannot be negative, since spans start at
            // first or later and so at labelWidth or further right.
            if (barTo >= 0) p.fillRect(QRectF(barFrom, y + 5, barTo - barFrom, rowHeight - 9), bar);
            barFrom = barTo = -1;
        };
        const auto drawOn = [&](double from, double to) {
            const double left = x(from);
            // Even the shortest span is one pixel wide, so that it stays visible.
            const double right = std::max(x(to), left + 1.0);
            // Spans arrive in time order, so comparing with the waiting bar is enough. A bar from
            // 10.0 to 11.0 followed by one from 11.4 to 12.4 becomes a single bar from 10.0 to
            // 12.4.
            if (barTo >= 0 && left <= barTo + 0.5) {
                barTo = std::max(barTo, right);
                return;
            }
            flushBar();
            barFrom = left;
            barTo = right;
        };
        int lastTick = -1;
        int lastSwitch = -1;
        for (; it != events.end() && it->cycle < last; ++it) {
            const int px = static_cast<int>(x(it->cycle));
            // A switch mark leaves state and counter untouched and goes no further. ON and OFF
            // commands look alike, and one triangle per pixel column stands for all that fall
            // there.
            if (it->mark == CheckoutMark::SwitchOn || it->mark == CheckoutMark::SwitchOff) {
                if (px == lastSwitch) continue;
                lastSwitch = px;
                QPainterPath tri;
                tri.moveTo(px, y + 1);
                tri.lineTo(px + 5, y + 8);
                tri.lineTo(px - 5, y + 8);
                tri.closeSubpath();
                p.fillPath(tri, QColor(0xe0, 0x80, 0x00));
                continue;
            }
            const bool now = it->mark == CheckoutMark::On;
            // Only a change from OFF to ON sets the start; repeated ON reads leave it, so the span
            // keeps its full length.
            if (now && !state) onSince = it->cycle;
            if (!now && state) drawOn(onSince, it->cycle);
            state = now;
            if (c.input) {
                // A short tick marks a changed counter. The new value is stored even when the tick
                // is left out for sharing a pixel, so the next comparison is with the latest read.
                if (counterKnown && it->counter != counter && px != lastTick) {
                    lastTick = px;
                    p.setPen(Qt::black);
                    p.drawLine(px, y + 1, px, y + 5);
                }
                counterKnown = true;
                counter = it->counter;
            }
        }
        // A span still ON after the last event runs to the end of the last recorded cycle, which
        // is recordedCycles() + 1, or to the edge of the view if that comes first.
        if (state) drawOn(onSince, std::min<double>(last, r.recordedCycles() + 1));
        // The last bar is still waiting at this point and would be lost without the flush; it must
        // also come before the clip is lifted.
        flushBar();
        p.restore();
    }

    // The time axis: ticks at a round number of cycles, at least 90 pixels apart.
    const int axisY = static_cast<int>(checks.size()) * rowHeight;
    p.setPen(Qt::black);
    p.drawLine(labelWidth, axisY, labelWidth + plot, axisY);
    static const double kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                    600, 900, 1800, 3600, 7200, 14400, 28800, 86400};
    // The largest step serves when even it gives less than 90 pixels. Otherwise the first that
    // fits is taken: at 0.5 cycles per pixel, 30 gives 60 pixels and 60 gives 120, so 60 is used.
    double step = kSteps[std::size(kSteps) - 1];
    for (const double s : kSteps) {
        if (s / perPixel >= 90) {
            step = s;
            break;
        }
    }
    // Ticks sit at 1 plus a multiple of the step, because cycle 1 is the start of the recording.
    // With first 100 and step 60, ceil(99 / 60) is 2 and the first tick is at cycle 121.
    for (double c = std::ceil((first - 1) / step) * step + 1; c < last; c += step) {
        const int px = static_cast<int>(x(c));
        p.drawLine(px, axisY, px, axisY + 4);
        const auto cycle = static_cast<std::uint32_t>(c);
        // Past the recorded part there is no measured time, so one second per cycle is assumed:
        // cycle 61 is labelled 0:01:00.
        const std::uint32_t ms = cycle <= r.recordedCycles() ? r.cycleMs(cycle) : (cycle - 1) * 1000;
        p.drawText(QRect(px - 45, axisY + 4, 90, axis - 4), Qt::AlignHCenter | Qt::AlignTop, Clock(ms));
    }
}

int LabelWidthFor(const CheckoutRecording& r, const QFontMetrics& fm) {
    // The width starts from a long sample label, so the column usually stays put when a channel
    // begins to chatter; longer labels still widen it.
    int w = fm.horizontalAdvance(QStringLiteral("Output 15 \u26A0 00000"));
    for (const ChannelCheck& c : r.channels()) w = std::max(w, fm.horizontalAdvance(Label(c)));
    return w + 10;
}

}  // namespace

// ---- the timeline ---------------------------------------------------------------------------

CTimelineView::CTimelineView(const CheckoutRecording& recording, QWidget* parent)
    : QWidget(parent), r_(recording) {
    setObjectName(QStringLiteral("checkoutTimeline"));
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumHeight(rowHeight() * 4);
    // Must come before showAll(), which divides by a plot width that depends on labelWidth_.
    labelWidth_ = LabelWidthFor(r_, fontMetrics());
    showAll();
}

int CTimelineView::rowHeight() const {
    return fontMetrics().height() + 6;
}

QSize CTimelineView::sizeHint() const {
    return {800, rowHeight() * r_.channelCount() + fontMetrics().height() + 10};
}

int CTimelineView::plotWidth() const {
    // Never below 1, even in a widget narrower than its labels, because scales are found by
    // dividing by it.
    return std::max(1, width() - labelWidth_ - 4);
}

void CTimelineView::showAll() {
    // From here on the view refits itself to new cycles and new sizes, until a zoom or a scroll
    // ends that.
    following_ = true;
    first_ = 1;
    // 600 cycles on 300 pixels give 2 cycles per pixel. 10 cycles on 1000 pixels would give 0.01
    // and are held at 1/64, so they fill only 640 pixels. An empty recording counts as one cycle.
    perPixel_ = std::max(1.0 / kMostPixelsPerCycle,
                         static_cast<double>(std::max<std::uint32_t>(r_.recordedCycles(), 1)) / plotWidth());
    update();
}

void CTimelineView::clamp() {
    const double cycles = std::max<std::uint32_t>(r_.recordedCycles(), 1);
    // The scale is settled first, as the range of first_ depends on it. The inner max keeps the
    // upper limit from falling below the lower one, which std::clamp does not allow.
    perPixel_ = std::clamp(perPixel_, 1.0 / kMostPixelsPerCycle,
                           std::max(1.0 / kMostPixelsPerCycle, cycles / plotWidth()));
    // The view may not run past the end: with 600 cycles, 300 pixels and 1 cycle per pixel, first_
    // stops at 601 - 300 = 301. When everything fits it is 1.
    first_ = std::clamp(first_, 1.0, std::max(1.0, cycles + 1 - plotWidth() * perPixel_));
}

void CTimelineView::zoom(double factor, int x) {
    following_ = false;
    const double px = std::clamp(x - labelWidth_, 0, plotWidth());
    // The cycle under the pointer is remembered and put back there after the change of scale. With
    // first_ 101, px 100 and 2 cycles per pixel it is 301; a factor of 1.25 gives 1.6 per pixel
    // and first_ 301 - 160 = 141.
    const double at = first_ + px * perPixel_;
    perPixel_ /= factor;
    // Limits the new scale before first_ is worked out from it; the second clamp then limits
    // first_ itself. With only the last one, the pointer's cycle would slip at the zoom limits.
    clamp();
    first_ = at - px * perPixel_;
    clamp();
    update();
}

void CTimelineView::scrollByPixels(int dx) {
    following_ = false;
    // The picture follows the hand: a move to the right gives a positive dx and shows earlier
    // cycles.
    first_ -= dx * perPixel_;
    clamp();
    update();
}

void CTimelineView::recordingChanged() {
    labelWidth_ = LabelWidthFor(r_, fontMetrics());
    // A view the user has zoomed or scrolled keeps its place while the recording grows; only a
    // following one is refitted.
    if (following_)
        showAll();
    else
        update();
}

void CTimelineView::render(QPainter& p, const QSize& size) const {
    DrawTimeline(p, size, r_, first_, perPixel_, labelWidth_, rowHeight());
}

void CTimelineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    render(p, size());
}

void CTimelineView::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    // The two factors are inverses, so a step in and a step out return to the same scale unless a
    // limit was met.
    zoom(delta > 0 ? 1.25 : 0.8, static_cast<int>(e->position().x()));
    e->accept();
}

void CTimelineView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    dragging_ = true;
    dragX_ = static_cast<int>(e->position().x());
    setCursor(Qt::ClosedHandCursor);
}

void CTimelineView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const int x = static_cast<int>(e->position().x());
    scrollByPixels(x - dragX_);
    // Each move passes on only the distance since the previous one, as scrollByPixels works
    // relative to the present position.
    dragX_ = x;
}

void CTimelineView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    dragging_ = false;
    unsetCursor();
}

void CTimelineView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (following_)
        showAll();
    else
        clamp();
}

// ---- the dialog -----------------------------------------------------------------------------

CCheckoutDialog::CCheckoutDialog(CheckoutRecording& recording, CheckoutHeader header, QWidget* parent)
    : QDialog(parent),
      r_(recording),
      header_(std::move(header)),
      timeline_(new CTimelineView(recording, this)),
      table_(new QTableWidget(this)),
      progress_(new QLabel(this)),
      engineer_(new QLineEdit(this)),
      saveReport_(new QPushButton(tr("Сохранить протокол..."), this)),
      savePng_(new QPushButton(tr("Сохранить диаграмму..."), this)) {
    setObjectName(QStringLiteral("checkoutDialog"));
    setWindowTitle(tr("Проверка входов и выходов"));
    table_->setObjectName(QStringLiteral("checkoutList"));
    progress_->setObjectName(QStringLiteral("checkoutProgress"));
    engineer_->setObjectName(QStringLiteral("checkoutEngineer"));
    engineer_->setText(QString::fromStdString(header_.engineer));
    saveReport_->setObjectName(QStringLiteral("checkoutSaveReport"));
    savePng_->setObjectName(QStringLiteral("checkoutSavePng"));

    table_->setColumnCount(kColCount);
    table_->setHorizontalHeaderLabels({tr("Канал"), tr("Видно ВКЛ"), tr("Видно ВЫКЛ"), tr("Переключен"),
                                       tr("Подтвержден"), tr("Счетчик"), tr("Результат"), tr("Примечание")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionMode(QAbstractItemView::NoSelection);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(timeline_);
    split->addWidget(table_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* all = new QPushButton(tr("Весь интервал"), this);
    all->setObjectName(QStringLiteral("checkoutShowAll"));
    auto* close = new QPushButton(tr("Закрыть"), this);
    auto* engineerLabel = new QLabel(tr("Инженер:"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress_, 1);
    buttons->addWidget(engineerLabel);
    buttons->addWidget(engineer_);
    buttons->addWidget(all);
    buttons->addWidget(savePng_);
    buttons->addWidget(saveReport_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // Besides showing everything, this button makes the timeline follow the recording again.
    connect(all, &QPushButton::clicked, timeline_, &CTimelineView::showAll);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(saveReport_, &QPushButton::clicked, this, &CCheckoutDialog::onSaveReport);
    connect(savePng_, &QPushButton::clicked, this, &CCheckoutDialog::onSavePng);
    // fillChecklist() sets off this signal as well; filling_ tells its changes from the user's.
    connect(table_, &QTableWidget::cellChanged, this, &CCheckoutDialog::onItemChanged);

    fillChecklist();
    resize(1000, 640);
}

// The engineer is read from the field at each call, so a name typed just before saving reaches the
// report; the rest is as given to the constructor.
CheckoutHeader CCheckoutDialog::header() const {
    CheckoutHeader h = header_;
    h.engineer = engineer_->text().toStdString();
    return h;
}

void CCheckoutDialog::refresh() {
    fillChecklist();
    timeline_->recordingChanged();
}

void CCheckoutDialog::fillChecklist() {
    // Stays set until the table is filled. Without it each cell written would come back through
    // onItemChanged() and start another fill.
    filling_ = true;
    const auto& checks = r_.channels();
    table_->setRowCount(static_cast<int>(checks.size()));
    // Items are made on first use and reused on later fills; the table owns them. They start as
    // read-only, and the note column is opened for editing below.
    const auto cell = [&](int row, int column) {
        QTableWidgetItem* item = table_->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            table_->setItem(row, column, item);
        }
        return item;
    };
    const auto tick = [&](int row, int column, bool on, bool userCheckable) {
        QTableWidgetItem* item = cell(row, column);
        item->setFlags(userCheckable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
        if (item->checkState() != (on ? Qt::Checked : Qt::Unchecked))
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    for (int row = 0; row < static_cast<int>(checks.size()); ++row) {
        const ChannelCheck& c = checks[static_cast<std::size_t>(row)];
        cell(row, kColChannel)->setText(Label(c));
        // Inputs are judged by the states seen and their counter, outputs by switching and
        // confirmation. Columns that do not apply to a side hold a dash, or nothing for an
        // output's counter.
        if (c.input) {
            tick(row, kColSeenOn, c.seenOn, false);
            tick(row, kColSeenOff, c.seenOff, false);
            cell(row, kColSwitched)->setText(QStringLiteral("\u2014"));
            cell(row, kColConfirmed)->setText(QStringLiteral("\u2014"));
            cell(row, kColCounter)->setText(QString::number(c.counter));
        } else {
            cell(row, kColSeenOn)->setText(QStringLiteral("\u2014"));
            cell(row, kColSeenOff)->setText(QStringLiteral("\u2014"));
            tick(row, kColSwitched, c.switches > 0, false);
            tick(row, kColConfirmed, c.confirmed, true);
            cell(row, kColCounter)->setText(QString());
        }
        cell(row, kColResult)->setText(Q(CheckoutResultText(c)));
        QTableWidgetItem* note = cell(row, kColNote);
        note->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);
        if (note->text() != Q(c.note)) note->setText(Q(c.note));
        // Chattering is tested first, so a channel that is both chattering and proven shows red,
        // not green.
        const QBrush background = c.chattering() ? QBrush(QColor(0xfd, 0xe0, 0xe0))
                                  : c.proven()   ? QBrush(QColor(0xe3, 0xf4, 0xe3))
                                                 : QBrush();
        for (int column = 0; column < kColCount; ++column) cell(row, column)->setBackground(background);
    }
    progress_->setText(Q(CheckoutProgressText(r_)));
    filling_ = false;
}

void CCheckoutDialog::onItemChanged(int row, int column) {
    // Table rows and channels() share one order, so the row is also the position in channels().
    if (filling_ || row < 0 || row >= r_.channelCount()) return;
    const ChannelCheck& c = r_.channels()[static_cast<std::size_t>(row)];
    QTableWidgetItem* item = table_->item(row, column);
    if (!item) return;
    if (column == kColConfirmed && !c.input) {
        r_.setConfirmed(c.index, item->checkState() == Qt::Checked);
    } else if (column == kColNote) {
        // A note needs the side as well as the index, while setConfirmed() above is reached for
        // outputs alone and takes just the index.
        r_.setNote(c.input, c.index, item->text().toStdString());
    } else {
        return;
    }
    // The result text, the colours and the progress line may depend on what was just stored, so
    // everything is filled again.
    fillChecklist();
}

bool CCheckoutDialog::saveCsv(const QString& path, QString& error) {
    const std::string csv = CheckoutCsv(header(), r_);
    QFile f(path);
    // The file is opened without text mode, so line ends are written just as CheckoutCsv made
    // them. QFile buffers, and the flush brings a failed write to light while it can still be
    // reported. After a failure the earlier content is already gone.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
        !f.flush()) {
        error = f.errorString();
        return false;
    }
    return true;
}

bool CCheckoutDialog::savePng(const QString& path, QString& error) {
    // The picture is the widget as it stands, with its present zoom, scroll and size; the PDF
    // instead draws the whole recording.
    if (!timeline_->grab().save(path, "PNG")) {
        error = tr("Не удалось записать файл %1").arg(path);
        return false;
    }
    return true;
}

bool CCheckoutDialog::savePdf(const QString& path, QString& error) {
    // Declared before the painter and so destroyed after it, also on the early return; a painter
    // must not outlive its device.
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    // All lengths below are in units of 1/150 inch: the 180 mm between the margins come to about
    // 1063 units.
    pdf.setResolution(150);
    pdf.setTitle(Q(Text(OpsMsg::CheckoutTitle)));
    pdf.setCreator(QStringLiteral("QRT Utility"));
    QPainter p;
    if (!p.begin(&pdf)) {
        error = tr("Не удалось записать файл %1").arg(path);
        return false;
    }
    const CheckoutHeader h = header();
    const QRect page = p.viewport();
    const int width = page.width();
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(15);
    int y = 0;
    // Heights are measured for the PDF device, whose resolution differs from the screen's.
    const auto lineHeight = [&](const QFont& f) { return QFontMetrics(f, &pdf).height(); };
    // To be called with a block's height before it is drawn. It may start a new page and set y to
    // 0, so positions must be taken from y afterwards.
    const auto room = [&](int h) {
        if (y + h <= page.height()) return;
        pdf.newPage();
        y = 0;
    };
    const auto line = [&](const QFont& f, const QString& text, int x = 0) {
        p.setFont(f);
        const QRect box(x, y, width - x, page.height());
        // Only the height of this measurement is used, so it does not matter that room() may move
        // y. The font has to be set before measuring.
        const QRect used = p.boundingRect(box, Qt::TextWordWrap, text);
        room(used.height());
        p.drawText(QRect(x, y, width - x, used.height()), Qt::TextWordWrap, text);
        y += used.height();
    };
    // One line without wrapping: the bold name in the left third, the value in the rest.
    const auto pair = [&](const QString& name, const QString& value) {
        const int h = lineHeight(body);
        room(h);
        p.setFont(bold);
        p.drawText(QRect(0, y, width / 3, h), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setFont(body);
        p.drawText(QRect(width / 3, y, width * 2 / 3, h), Qt::AlignLeft | Qt::AlignVCenter, value);
        y += h;
    };

    line(title, Q(Text(OpsMsg::CheckoutTitle)));
    y += lineHeight(body) / 2;
    const QString typeText =
        FindModuleType(h.type) ? Q(std::string(ModuleTypeText(h.type)))
                               : Q(std::string(ModuleTypeText(h.type))) + QStringLiteral(" (%1)").arg(h.type);
    pair(Q(Text(OpsMsg::CheckoutModule)), Q(h.name));
    pair(Q(Text(OpsMsg::CheckoutType)), typeText);
    pair(Q(Text(OpsMsg::CheckoutFirmware)), Q(h.firmware));
    pair(Q(Text(OpsMsg::CheckoutAddress)), QString::number(h.address));
    pair(Q(Text(OpsMsg::CheckoutSpeed)), QString::number(h.speed));
    pair(Q(Text(OpsMsg::CheckoutStarted)), Q(h.started));
    pair(Q(Text(OpsMsg::CheckoutCycles)), QString::number(r_.cycles()));
    pair(Q(Text(OpsMsg::CheckoutReportDate)), Q(CheckoutNow()));
    pair(Q(Text(OpsMsg::CheckoutComputer)), Q(h.computer));
    y += lineHeight(body) / 2;
    line(bold, Q(CheckoutProgressText(r_)));
    if (r_.full()) line(body, Q(Text(OpsMsg::CheckoutFull, r_.recordedCycles())));

    if (!h.params.empty()) {
        y += lineHeight(body);
        line(bold, Q(Text(OpsMsg::CheckoutParams)));
        for (const auto& [name, value] : h.params) pair(Q(name), Q(value));
    }

    // The channels: a table with lines.
    y += lineHeight(body);
    line(bold, Q(Text(OpsMsg::CheckoutChannels)));
    // Six edges for five cells: cell i lies between columns[i] and columns[i + 1], so a row may
    // hold five cells at most. A width of 1000 gives 0, 160, 560, 660, 760 and 1000.
    const int columns[] = {0, width * 16 / 100, width * 56 / 100, width * 66 / 100, width * 76 / 100, width};
    const auto row = [&](const QStringList& cells, const QFont& f, const QColor& background) {
        p.setFont(f);
        int h = lineHeight(f) + 4;
        // All cells are measured first, since the tallest wrapped text sets the height of the row.
        // Only then can room() decide on a new page, which keeps a row in one piece.
        for (int i = 0; i < cells.size(); ++i) {
            const QRect box(columns[i] + 3, 0, columns[i + 1] - columns[i] - 6, page.height());
            h = std::max(h, p.boundingRect(box, Qt::TextWordWrap, cells[i]).height() + 4);
        }
        room(h);
        // Painted before the text, which it would otherwise cover. An invalid colour, as QColor()
        // gives, means no background.
        if (background.isValid()) p.fillRect(QRect(0, y, width, h), background);
        p.setPen(Qt::black);
        for (int i = 0; i < cells.size(); ++i) {
            p.drawText(QRect(columns[i] + 3, y + 2, columns[i + 1] - columns[i] - 6, h - 4), Qt::TextWordWrap,
                       cells[i]);
            p.drawLine(columns[i], y, columns[i], y + h);
        }
        p.drawLine(width, y, width, y + h);
        p.drawLine(0, y, width, y);
        p.drawLine(0, y + h, width, y + h);
        y += h;
    };
    row({Q(Text(OpsMsg::CheckoutChannel)), Q(Text(OpsMsg::CheckoutResult)), Q(Text(OpsMsg::CheckoutTimesOn)),
         Q(Text(OpsMsg::CheckoutCounter)), Q(Text(OpsMsg::CheckoutNote))},
        bold, QColor(0xe8, 0xe8, 0xe8));
    for (const ChannelCheck& c : r_.channels()) {
        QString result = Q(CheckoutResultText(c));
        // An output not yet confirmed gets an empty box after its result.
        if (!c.input && !c.confirmed)
            result += QStringLiteral("  \u2610 ") + Q(Text(OpsMsg::CheckoutConfirmedMark));
        row({Label(c), result, QString::number(c.timesOn), c.input ? QString::number(c.counter) : QString(),
             Q(c.note)},
            body, c.chattering() ? QColor(0xfd, 0xe0, 0xe0) : QColor());
    }

    // The timeline of the whole recording, as wide as the page.
    y += lineHeight(body);
    line(bold, Q(Text(OpsMsg::CheckoutTimeline)));
    {
        // DrawTimeline takes its metrics from the painter's font, so this must be the font the row
        // height and label width below are measured with.
        p.setFont(body);
        const QFontMetrics fm(body, &pdf);
        const int rowHeight = fm.height() + 6;
        const int labelWidth = LabelWidthFor(r_, fm);
        // The rows plus the time axis, reserved as one block so that the chart is not split
        // between pages.
        const int height = rowHeight * r_.channelCount() + fm.height() + 10;
        room(height);
        p.save();
        // DrawTimeline paints from the origin, so the origin is moved to the current position; the
        // restore undoes both the shift and the clip.
        p.translate(0, y);
        p.setClipRect(QRect(0, 0, width, height));
        // Fits the whole recording to the page whatever the screen shows. The 1/64 limit does not
        // apply here, so a short recording also fills the width.
        const double perPixel = static_cast<double>(std::max<std::uint32_t>(r_.recordedCycles(), 1)) /
                                std::max(1, width - labelWidth - 4);
        DrawTimeline(p, QSize(width, height), r_, 1, perPixel, labelWidth, rowHeight);
        p.restore();
        y += height;
    }

    // The fields filled in by hand.
    y += lineHeight(body) * 2;
    const int fieldHeight = lineHeight(body) * 2;
    room(fieldHeight * 3);
    p.setFont(body);
    const QString signFields[] = {Q(Text(OpsMsg::CheckoutEngineer)), Q(Text(OpsMsg::CheckoutSignature)),
                                  Q(Text(OpsMsg::CheckoutReportDate))};
    const QString signValues[] = {Q(h.engineer), QString(), Q(CheckoutNow())};
    for (int i = 0; i < 3; ++i) {
        p.drawText(QRect(0, y, width / 3, fieldHeight), Qt::AlignLeft | Qt::AlignBottom,
                   signFields[i] + QLatin1Char(':'));
        p.drawText(QRect(width / 3, y, width / 2, fieldHeight - 2), Qt::AlignLeft | Qt::AlignBottom,
                   signValues[i]);
        // The line starts where the value starts and ends with its box, as a third and a half of
        // the width make five sixths.
        p.drawLine(width / 3, y + fieldHeight, width * 5 / 6, y + fieldHeight);
        y += fieldHeight + lineHeight(body) / 2;
    }
    // Ended by hand because the destructor could not report a failure.
    if (!p.end()) {
        error = tr("Не удалось записать файл %1").arg(path);
        return false;
    }
    return true;
}

bool CCheckoutDialog::saveReport(const QString& pdfPath, const QString& csvPath, QString& error) {
    // The CSV is written only after the PDF has succeeded. If the CSV then fails, the PDF remains
    // and error tells of the CSV.
    return savePdf(pdfPath, error) && saveCsv(csvPath, error);
}

void CCheckoutDialog::onSaveReport() {
    QString path =
        QFileDialog::getSaveFileName(this, tr("Сохранить протокол"), QString(), tr("Протокол PDF (*.pdf)"));
    // The path is empty when the file dialog was cancelled.
    if (path.isEmpty()) return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    // The suffix is four characters in either case, so "a.PDF" gives "a.csv" beside it.
    const QString csv = path.left(path.size() - 4) + QStringLiteral(".csv");
    QString error;
    // The message takes the place of the progress text until the next fillChecklist(); success
    // shows nothing.
    if (!saveReport(path, csv, error)) progress_->setText(error);
}

void CCheckoutDialog::onSavePng() {
    QString path = QFileDialog::getSaveFileName(this, tr("Сохранить диаграмму"), QString(),
                                                tr("Изображение PNG (*.png)"));
    if (path.isEmpty()) return;
    // The ending is added when missing, though savePng() names the format itself and does not
    // depend on it.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    QString error;
    if (!savePng(path, error)) progress_->setText(error);
}
