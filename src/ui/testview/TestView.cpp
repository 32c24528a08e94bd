#include "TestView.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "CheckoutView.h"
#include "TestDataEvent.h"
#include "ops/PortLost.h"

// Dialog units of the dialog's font: a quarter of the average character width across,
// an eighth of the character height down.
struct Dlu {
    int bx;
    int by;
    explicit Dlu(const QFont& f) {
        const QFontMetrics fm(f);
        bx = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                  26 +
              1) /
             2;
        by = fm.height();
    }
    int x(int d) const { return (d * bx + 2) / 4; }
    int y(int d) const { return (d * by + 4) / 8; }
    QRect rect(int x0, int y0, int w, int h) const { return {x(x0), y(y0), x(w), y(h)}; }
};

namespace {

QString NoData() {
    return CTestView::tr("Нет данных");
}

QString OnOff(bool on) {
    return on ? CTestView::tr("Включен") : CTestView::tr("Отключен");
}

QStringList InputTitles() {
    return {CTestView::tr("№ входа"), CTestView::tr("Состояние"), CTestView::tr("Счетчик"),
            CTestView::tr("Сброс счетчика")};
}

QStringList OutputTitles() {
    return {CTestView::tr("№ выхода"), CTestView::tr("Состояние"), CTestView::tr("Команда")};
}

// The buttons' captions; each button adds its row number.
QString ResetCaption() {
    return CTestView::tr("Сброс сч.");
}

QString ToggleCaption() {
    return CTestView::tr("Вкл/Откл вых.");
}

const QList<double> kInputShares{0.2, 0.25, 0.25, 0.3};
const QList<double> kOutputShares{0.3, 0.3, 0.4};

void ShareColumns(CListCtrlBtn* list, const QList<double>& shares) {
    const int w = list->contentsRect().width();
    for (int c = 0; c < shares.size(); ++c) list->setColumnWidth(c, static_cast<int>(w * shares[c]));
}

void SetColumns(CListCtrlBtn* list, const QStringList& titles, const QList<double>& shares) {
    list->setColumnCount(static_cast<int>(titles.size()));
    list->setHorizontalHeaderLabels(titles);
    ShareColumns(list, shares);
}

}  // namespace

CTestView::CTestView(ModuleLine& line, int moduleType, QWidget* parent)
    : QDialog(parent),
      line_(line),
      poll_(line, moduleType),
      inputs_(new CListCtrlBtn(1, this)),
      outputs_(new CListCtrlBtn(2, this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("dlg104"));
    setWindowTitle(tr("Тестирование модуля"));
#ifdef Q_OS_WIN
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
#endif
    const Dlu du(font());
    setFixedSize(du.x(425), du.y(195));

    auto* caption = new QLabel(tr("Тестирование модуля"), this);
    caption->move(du.x(9), du.y(5));
    caption->adjustSize();
    auto* inLabel = new QLabel(tr("Дискретные входы"), this);
    inLabel->move(du.x(9), du.y(18));
    inLabel->adjustSize();
    outLabel_ = new QLabel(tr("Дискретные выходы"), this);
    outLabel_->move(du.x(233), du.y(18));
    outLabel_->adjustSize();

    inputs_->setObjectName(QStringLiteral("ctl1015"));
    inputs_->setGeometry(du.rect(9, 29, 213, 156));
    outputs_->setObjectName(QStringLiteral("ctl1017"));
    outputs_->setGeometry(du.rect(233, 29, 184, 156));
    // Track select: the row under the mouse follows it in the inputs list only.
    inputs_->setTrackSelect(true);
    setTabOrder(inputs_, outputs_);

    const TestLayout& layout = poll_.layout();
    if (layout.known) {
        inputCount_ = layout.inputs;
        outputCount_ = layout.outputs;
        inputs_->setEnabled(layout.inputsEnabled);
        outputs_->setEnabled(layout.outputsEnabled);
    }
    fillInputs();
    fillOutputs();
    fitRows(du);
    inputs_->setHotItem(1);
    recording_.start(inputCount_, outputCount_);

    // The checkout, beside the dialog's own controls: a button on the caption's line.
    checkoutButton_ = new QPushButton(tr("Проверка входов и выходов..."), this);
    checkoutButton_->setObjectName(QStringLiteral("checkoutButton"));
    checkoutButton_->setAutoDefault(false);
    {
        const int w = checkoutButton_->sizeHint().width();
        checkoutButton_->setGeometry(width() - du.x(9) - w, du.y(2), w, du.y(14));
    }
    connect(checkoutButton_, &QPushButton::clicked, this, &CTestView::openCheckout);

    connect(inputs_, &CListCtrlBtn::buttonCommand, this, &CTestView::onButton);
    connect(outputs_, &CListCtrlBtn::buttonCommand, this, &CTestView::onButton);
    timer_->setInterval(kTimerPeriodMs);
    connect(timer_, &QTimer::timeout, this, &CTestView::onTick);
}

CTestView::~CTestView() {
    timer_->stop();
    // The worker posts to this dialog: it must have ended before the dialog goes.
    poll_.finish();
}

// The dialog units of a font other than the one the layout was drawn for leave the lists too
// small for a whole module's rows or for the column titles: the lists (and the dialog with
// them) grow by what is missing, keeping their places and the columns' shares.
void CTestView::fitRows(const Dlu& du) {
    const int rows = std::max(inputCount_, outputCount_);
    const QFontMetrics header(inputs_->horizontalHeader()->font());
    const int pad = 2 * header.horizontalAdvance(QLatin1Char('M'));
    const int frame = 2 * inputs_->frameWidth();
    // The widest title of each list over its share of the width.
    const int inWidth =
        std::max(
            {static_cast<int>((header.horizontalAdvance(InputTitles()[0]) + pad) / 0.2),
             static_cast<int>((header.horizontalAdvance(InputTitles()[1]) + pad) / 0.25),
             static_cast<int>((header.horizontalAdvance(InputTitles()[3]) + pad) / 0.3),
             static_cast<int>(
                 (fontMetrics().horizontalAdvance(ResetCaption() + QStringLiteral(" 15")) + pad) / 0.3)}) +
        frame;
    const int outWidth =
        std::max(
            {static_cast<int>((header.horizontalAdvance(OutputTitles()[0]) + pad) / 0.3),
             static_cast<int>((header.horizontalAdvance(OutputTitles()[1]) + pad) / 0.3),
             static_cast<int>(
                 (fontMetrics().horizontalAdvance(ToggleCaption() + QStringLiteral(" 15")) + pad) / 0.4)}) +
        frame;
    const int height = inputs_->horizontalHeader()->sizeHint().height() +
                       rows * inputs_->verticalHeader()->defaultSectionSize() + frame;
    const int growIn = std::max(0, inWidth - inputs_->width());
    const int growOut = std::max(0, outWidth - outputs_->width());
    const int growH = std::max(0, height - inputs_->height());
    inputs_->resize(inputs_->width() + growIn, inputs_->height() + growH);
    outputs_->setGeometry(outputs_->x() + growIn, outputs_->y(), outputs_->width() + growOut,
                          outputs_->height() + growH);
    if (outLabel_) outLabel_->move(outLabel_->x() + growIn, outLabel_->y());
    setFixedSize(du.x(425) + growIn + growOut, du.y(195) + growH);
    ShareColumns(inputs_, kInputShares);
    ShareColumns(outputs_, kOutputShares);
}

void CTestView::fillInputs() {
    SetColumns(inputs_, InputTitles(), kInputShares);
    inputs_->setRowCount(inputCount_);
    for (int i = 0; i < inputCount_; ++i) {
        setCell(inputs_, i, 0, tr("Вход %1").arg(i));
        setCell(inputs_, i, 1, NoData());
        setCell(inputs_, i, 2, NoData());
    }
    inputs_->createButtons(inputCount_, 3, ResetCaption());
}

void CTestView::fillOutputs() {
    SetColumns(outputs_, OutputTitles(), kOutputShares);
    outputs_->setRowCount(outputCount_);
    for (int i = 0; i < outputCount_; ++i) {
        setCell(outputs_, i, 0, tr("Выход %1").arg(i));
        setCell(outputs_, i, 1, NoData());
    }
    outputs_->createButtons(outputCount_, 2, ToggleCaption());
}

void CTestView::setCell(CListCtrlBtn* list, int row, int column, const QString& text) {
    QTableWidgetItem* item = list->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        list->setItem(row, column, item);
    }
    item->setText(text);
}

void CTestView::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The first cycle starts one period after the dialog appears.
    if (!started_) {
        started_ = true;
        clock_.start();
        timer_->start();
    }
}

void CTestView::done(int result) {
    timer_->stop();
    poll_.finish();
    QDialog::done(result);
}

void CTestView::onTick() {
    if (lost_) return;
    // A tick while the last cycle still runs is skipped by the poll.
    poll_.tick([this](const TestSample& s) { QCoreApplication::postEvent(this, new TestDataEvent(s)); });
}

void CTestView::onButton(int mode, int row) {
    if (mode == CListCtrlBtn::kModeCounterReset)
        poll_.requestCounterReset(row);
    else if (mode == CListCtrlBtn::kModeOutputToggle) {
        poll_.toggleOutput(row);
        // A toggle on states nobody has seen is dropped by the poll: only one it acts on is marked.
        if (poll_.outputCommandSet()) recording_.switchOutput(row, ((poll_.outputCommand() >> row) & 1) != 0);
    }
}

CCheckoutDialog* CTestView::openCheckout() {
    if (!checkout_) {
        checkout_ = new CCheckoutDialog(recording_, header_, this);
        checkout_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    checkout_->refresh();
    checkout_->show();
    checkout_->raise();
    return checkout_;
}

bool CTestView::event(QEvent* e) {
    if (e->type() == TestDataEvent::kType) {
        showSample(static_cast<TestDataEvent*>(e)->sample());
        return true;
    }
    return QDialog::event(e);
}

void CTestView::showSample(const TestSample& s) {
    if (!clock_.isValid()) clock_.start();
    recording_.addCycle(s, static_cast<std::uint32_t>(clock_.elapsed()));
    if (checkout_) checkout_->refresh();
    for (int i = 0; i < inputCount_; ++i) {
        if (s.ok) {
            setCell(inputs_, i, 1, OnOff((s.inputStates >> i) & 1));
            setCell(inputs_, i, 2, QString::number(s.counters[static_cast<std::size_t>(i)]));
        } else {
            setCell(inputs_, i, 1, NoData());
            setCell(inputs_, i, 2, NoData());
        }
    }
    for (int i = 0; i < outputCount_; ++i) {
        if (s.ok)
            setCell(outputs_, i, 1, OnOff((s.outputStates >> i) & 1));
        else
            setCell(outputs_, i, 1, NoData());
    }
    // The highlight runs through rows 1 to n-1 after the first pass.
    inputs_->setHotItem(inputHotRow_);
    if (++inputHotRow_ >= inputCount_) inputHotRow_ = 1;
    outputs_->setHotItem(outputHotRow_);
    if (++outputHotRow_ >= outputCount_) outputHotRow_ = 1;

    // Who else has the port is looked up at the first lost cycle, and said when there is someone.
    if (!s.ok && !s.portLost && !sharedTold_) {
        sharedTold_ = true;
        if (const std::string note = line_.SharedNote(); !note.empty())
            emit repliesLostOnSharedPort(QString::fromStdString(note));
    }
    // Every further cycle would fail the same way: polling ends here, the rows stay "Нет данных".
    if (s.portLost && !lost_) {
        lost_ = true;
        timer_->stop();
        // Their commands would go nowhere.
        for (CListCtrlBtn* list : {inputs_, outputs_})
            for (int i = 0; i < list->buttonCount(); ++i) list->button(i)->setEnabled(false);
        emit portLost(QString::fromStdString(PortLostText(line_.port)));
    }
}
