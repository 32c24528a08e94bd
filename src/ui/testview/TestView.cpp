#include "TestView.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>

#include "TestDataEvent.h"
#include "ops/PortLost.h"

namespace {

const QString kNoData = QStringLiteral("Нет данных");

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

void SetColumns(CListCtrlBtn* list, const QStringList& titles, const QList<double>& shares) {
    list->setColumnCount(static_cast<int>(titles.size()));
    list->setHorizontalHeaderLabels(titles);
    const int w = list->contentsRect().width();
    for (int c = 0; c < titles.size(); ++c) list->setColumnWidth(c, static_cast<int>(w * shares[c]));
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
    setWindowTitle(QStringLiteral("Тестирование модуля"));
#ifdef Q_OS_WIN
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
#endif
    const Dlu du(font());
    setFixedSize(du.x(425), du.y(195));

    auto* caption = new QLabel(QStringLiteral("Тестирование модуля"), this);
    caption->move(du.x(9), du.y(5));
    caption->adjustSize();
    auto* inLabel = new QLabel(QStringLiteral("Дискретные входы"), this);
    inLabel->move(du.x(9), du.y(18));
    inLabel->adjustSize();
    auto* outLabel = new QLabel(QStringLiteral("Дискретные выходы"), this);
    outLabel->move(du.x(233), du.y(18));
    outLabel->adjustSize();

    inputs_->setObjectName(QStringLiteral("ctl1015"));
    inputs_->setGeometry(du.rect(9, 29, 213, 156));
    outputs_->setObjectName(QStringLiteral("ctl1017"));
    outputs_->setGeometry(du.rect(233, 29, 184, 156));
    // Track select: the row under the mouse follows it in the inputs list only.
    inputs_->setMouseTracking(true);
    inputs_->viewport()->setMouseTracking(true);
    connect(inputs_, &QAbstractItemView::entered, inputs_, [this](const QModelIndex& index) {
        if (index.isValid()) inputs_->selectRow(index.row());
    });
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
    inputs_->setHotItem(1);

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

void CTestView::fillInputs() {
    SetColumns(inputs_,
               {QStringLiteral("№ входа"), QStringLiteral("Состояние"), QStringLiteral("Счетчик"),
                QStringLiteral("Сброс счетчика")},
               {0.2, 0.25, 0.25, 0.3});
    inputs_->setRowCount(inputCount_);
    for (int i = 0; i < inputCount_; ++i) {
        setCell(inputs_, i, 0, QStringLiteral("Вход %1").arg(i));
        setCell(inputs_, i, 1, kNoData);
        setCell(inputs_, i, 2, kNoData);
    }
    inputs_->createButtons(inputCount_, 3, QStringLiteral("Сброс сч."));
}

void CTestView::fillOutputs() {
    SetColumns(outputs_, {QStringLiteral("№ выхода"), QStringLiteral("Состояние"), QStringLiteral("Команда")},
               {0.3, 0.3, 0.4});
    outputs_->setRowCount(outputCount_);
    for (int i = 0; i < outputCount_; ++i) {
        setCell(outputs_, i, 0, QStringLiteral("Выход %1").arg(i));
        setCell(outputs_, i, 1, kNoData);
    }
    outputs_->createButtons(outputCount_, 2, QStringLiteral("Вкл/Откл вых."));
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
    else if (mode == CListCtrlBtn::kModeOutputToggle)
        poll_.toggleOutput(row);
}

bool CTestView::event(QEvent* e) {
    if (e->type() == TestDataEvent::kType) {
        showSample(static_cast<TestDataEvent*>(e)->sample());
        return true;
    }
    return QDialog::event(e);
}

void CTestView::showSample(const TestSample& s) {
    for (int i = 0; i < inputCount_; ++i) {
        if (s.ok) {
            setCell(inputs_, i, 1,
                    (s.inputStates >> i) & 1 ? QStringLiteral("Включен") : QStringLiteral("Отключен"));
            setCell(inputs_, i, 2, QString::number(s.counters[static_cast<std::size_t>(i)]));
        } else {
            setCell(inputs_, i, 1, kNoData);
            setCell(inputs_, i, 2, kNoData);
        }
    }
    for (int i = 0; i < outputCount_; ++i) {
        if (s.ok)
            setCell(outputs_, i, 1,
                    (s.outputStates >> i) & 1 ? QStringLiteral("Включен") : QStringLiteral("Отключен"));
        else
            setCell(outputs_, i, 1, kNoData);
    }
    // The highlight runs through rows 1 to n-1 after the first pass.
    inputs_->setHotItem(inputHotRow_);
    if (++inputHotRow_ >= inputCount_) inputHotRow_ = 1;
    outputs_->setHotItem(outputHotRow_);
    if (++outputHotRow_ >= outputCount_) outputHotRow_ = 1;

    if (!s.ok && !s.portLost && !sharedTold_ && !line_.sharedNote.empty()) {
        sharedTold_ = true;
        emit repliesLostOnSharedPort(QString::fromStdString(line_.sharedNote));
    }
    // Every further cycle would fail the same way: polling ends here, the rows stay "Нет данных".
    if (s.portLost && !lost_) {
        lost_ = true;
        timer_->stop();
        emit portLost(QString::fromStdString(PortLostText(line_.port.Device())));
    }
}
