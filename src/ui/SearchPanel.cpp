/*
 * Runs one module search at a time and shows its course. start() opens the port, then gives
 * ModuleSearch callbacks that do nothing but post events, and event() hands those to onMessage,
 * onProgress or onDone on the panel's own thread. scanActive_ and scanId_ are used on that thread
 * alone and decide whether an arriving event still counts. A scan leaves the active state in one
 * of two ways: its done event reaches onDone, or abandon() gives it up. Both end in setScanState,
 * which brings the buttons and the COM grid back.
 */
#include "SearchPanel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "ComGrid.h"
#include "DialogUnits.h"
#include "MessageSeam.h"
#include "UwmMessages.h"
#include "ValueText.h"
#include "ops/OpenPort.h"

namespace {
// UWM_SEARCH_PROGRESS and UWM_SEARCH_DONE of one scan: the scan they belong to and, for
// the end, its outcome travel with them.
class SearchEvent : public UwmEvent {
  public:
    SearchEvent(int message, long long lParam, unsigned scanId, QString text, const SearchOutcome& outcome)
        : UwmEvent(message, lParam, std::move(text)), scanId(scanId), outcome(outcome) {}
    const unsigned scanId;
    // A copy, because the event may be handled after the worker's own outcome is gone. Progress
    // events carry a default one that is not read.
    const SearchOutcome outcome;
};

// A message box the worker waits on until the person has seen it.
class SearchMessageEvent : public QEvent {
  public:
    static QEvent::Type type() {
        // Registered once, on the first call. Initialisation of a local static is thread-safe, so
        // the worker that posts and the panel that compares get the same number.
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    SearchMessageEvent(unsigned scanId, QString text)
        : QEvent(type()), scanId(scanId), text(std::move(text)) {}
    const unsigned scanId;
    const QString text;
};

QString FromStd(std::string_view text) {
    // The size goes along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLineEdit* ReadOnlyLine(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFrame(false);
    // Read-only lines look like the form, not like an input field.
    QPalette palette = e->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    e->setPalette(palette);
    return e;
}
}  // namespace

SearchPanel::SearchPanel(QWidget* form, const DialogUnits& du, ModuleLine& line, ModuleParamRecord& record,
                         Operator& op, ComGrid& com)
    : QWidget(form),
      line_(line),
      record_(record),
      op_(op),
      com_(com),
      search_(std::make_unique<ModuleSearch>(line)) {
    // The controls are placed in the form's dialog units; the panel is the area they cover.
    auto* frame = new QGroupBox(tr("Поиск модуля"), this);
    frame->setGeometry(du.rect(332, 153, 148, 67));

    modeBox_ = new QCheckBox(tr("Режим поиска модуля"), this);
    modeBox_->setObjectName(QStringLiteral("ctl1041"));
    modeBox_->setGeometry(du.rect(337, 143, 138, 10));

    progressLine_ = ReadOnlyLine(this);
    progressLine_->setObjectName(QStringLiteral("ctl1002"));
    progressLine_->setGeometry(du.rect(335, 192, 138, 12));

    searchButton_ = new QPushButton(tr("Поиск"), this);
    searchButton_->setObjectName(QStringLiteral("ctl1007"));
    searchButton_->setGeometry(du.rect(339, 164, 50, 14));
    searchButton_->setEnabled(false);

    cancelButton_ = new QPushButton(tr("Отмена"), this);
    cancelButton_->setObjectName(QStringLiteral("ctl1008"));
    cancelButton_->setGeometry(du.rect(401, 164, 50, 14));
    cancelButton_->setEnabled(false);

    statusLine_ = ReadOnlyLine(this);
    statusLine_->setObjectName(QStringLiteral("ctl1001"));
    statusLine_->setGeometry(du.rect(335, 182, 138, 12));

    // The children are still in form coordinates here. The panel takes the union of their
    // rectangles, and each child then moves back by its corner, so nothing shifts on screen. In
    // dialog units the union begins at (332, 143), so the mode box at (337, 143) ends up about (5,
    // 0) inside the panel.
    QRect area;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) area |= w->geometry();
    setGeometry(area);
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->move(w->pos() - area.topLeft());

    connect(modeBox_, &QCheckBox::clicked, this, &SearchPanel::onModeClicked);
    connect(searchButton_, &QPushButton::clicked, this, &SearchPanel::start);
    connect(cancelButton_, &QPushButton::clicked, this, &SearchPanel::cancel);
}

SearchPanel::~SearchPanel() {
    // Goes first, while the panel is still whole and the worker's callbacks can post to it. Events
    // still queued are dropped by QObject's destructor.
    search_.reset();
}

void SearchPanel::start() {
    if (scanActive_) return;
    if (!OpenPortFromSettings(line_, com_.comLinkSettings(), record_, op_)) return;
    emit lineTaken();
    const std::optional<SearchProtocol> protocol = SearchProtocolOf(record_);
    if (!protocol) return;

    // Each callback captures this number by value. If scan 4 is abandoned and scan 5 starts, a
    // late event of scan 4 no longer matches and is ignored.
    const unsigned id = ++scanId_;
    // Worker side: nothing here touches a widget or the record.
    ModuleSearch::Events events;
    events.progress = [this, id](int speed, int address) {
        // postEvent may be called from any thread and takes ownership of the event, so nothing is
        // deleted here.
        QCoreApplication::postEvent(this, new SearchEvent(uwm::kSearchProgress, 0, id,
                                                          FromStd(SearchProgressText(speed, address)), {}));
    };
    events.message = [this, id](std::string text) {
        QCoreApplication::postEvent(this, new SearchMessageEvent(id, FromStd(text)));
    };
    events.done = [this, id](const SearchOutcome& outcome) {
        QCoreApplication::postEvent(
            this, new SearchEvent(uwm::kSearchDone, outcome.found() ? 1 : 0, id, {}, outcome));
    };
    // Events posted before the next line runs are not lost: they wait in this thread's queue until
    // start() has returned, and by then scanActive_ is set.
    if (!search_->start(*protocol, std::move(events))) return;
    scanActive_ = true;
    setScanState(true);
    statusLine_->setText(QString::fromUtf8(
        *protocol == SearchProtocol::Modbus ? Text(OpsMsg::SearchingModbus) : Text(OpsMsg::SearchingDcon)));
}

void SearchPanel::cancel() {
    // Only asks the worker to stop. The panel stays in its scan state until the done event
    // arrives, so a new scan cannot begin before that.
    search_->stop();
}

bool SearchPanel::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == SearchMessageEvent::type()) {
        const auto* e = static_cast<SearchMessageEvent*>(event);
        // A stale message is swallowed without being shown or acknowledged; abandon() has already
        // released the worker that waited on it.
        if (scanActive_ && e->scanId == scanId_) onMessage(e->text);
        return true;
    }
    if (type != uwm::EventType(uwm::kSearchProgress) && type != uwm::EventType(uwm::kSearchDone))
        return QWidget::event(event);

    // Only the scan posts these; events of an abandoned scan arrive after it has been written off.
    const auto* own = dynamic_cast<const SearchEvent*>(static_cast<const UwmEvent*>(event));
    if (!own || !scanActive_ || own->scanId != scanId_) return true;
    if (type == uwm::EventType(uwm::kSearchProgress))
        onProgress(own->text());
    else
        onDone(own->outcome);
    return true;
}

void SearchPanel::onProgress(const QString& text) {
    progressLine_->setText(text);
}

void SearchPanel::onMessage(const QString& text) {
    // The worker is held until messageSeen(), so the call must follow the box; made earlier, it
    // would let the scan run on behind it.
    ShowMessage(text);
    search_->messageSeen();
}

void SearchPanel::onDone(const SearchOutcome& outcome) {
    // Cleared before any signal or message box, so that whoever reacts to them and asks
    // scanActive() already gets false.
    scanActive_ = false;
    setScanState(false);
    // The worker has told why it stopped; its texts stay.
    if (outcome.end == SearchEnd::SendFailed || outcome.end == SearchEnd::PortLost) return;

    // Any other end without a module is reported as not found. The mode box stays ticked, so the
    // search can be repeated at once.
    if (!outcome.found()) {
        statusLine_->setText(tr(kNotFoundLineText));
        progressLine_->clear();
        ShowMessage(QString::fromUtf8(Text(OpsMsg::NotFoundMessage)));
        emit statusText(tr(kNotFoundStatusText));
        return;
    }
    // The record is filled first, because the grid values below are read back from it.
    StoreFoundSettings(record_, outcome);
    com_.setValue(ComItem::Speed, record_.at(field::speed));
    com_.setValue(ComItem::Address, record_.at(field::address));
    statusLine_->setText(tr(kFoundLine1Text));
    progressLine_->setText(tr(kFoundLine2Text));
    // setChecked() does not emit clicked, so the handler is called by hand to free the grid's
    // address and speed. It also emits the mode-off status, which is why the found status is sent
    // last.
    modeBox_->setChecked(false);
    onModeClicked();
    emit moduleFound(outcome.address, outcome.speed);
    emit statusText(QString::fromUtf8(Text(OpsMsg::FoundStatus)));
}

void SearchPanel::onModeClicked() {
    const bool on = modeBox_->isChecked();
    // The search finds these two values itself, so they are closed to editing while the mode is
    // on.
    com_.setItemEnabled(ComItem::Address, !on);
    com_.setItemEnabled(ComItem::Speed, !on);
    searchButton_->setEnabled(on);
    cancelButton_->setEnabled(on);
    emit statusText(tr(on ? kSearchModeOnText : kSearchModeOffText));
}

void SearchPanel::setScanState(bool scanning) {
    // The scan opened the port from these settings and its result lands in them.
    com_.setLocked(scanning);
    modeBox_->setEnabled(!scanning);
    const bool armed = modeBox_->isChecked();
    searchButton_->setEnabled(!scanning && armed);
    // Cancel is on during a scan and otherwise follows the mode box. With the box ticked, a
    // running scan leaves only Cancel enabled, and afterwards both buttons are.
    cancelButton_->setEnabled(scanning || armed);
    emit scanStateChanged();
}

void SearchPanel::abandon() {
    if (!scanActive_) return;
    // Stops the scan, lets a worker waiting on a message go, and waits for it.
    search_ = std::make_unique<ModuleSearch>(line_);
    // The done event of this scan will be ignored, so what onDone would have reset is reset here.
    scanActive_ = false;
    setScanState(false);
}

void SearchPanel::clearResult() {
    // During a scan these lines show its live progress and are left alone.
    if (scanActive_) return;
    for (QLineEdit* line : {statusLine_, progressLine_}) {
        line->deselect();
        line->clear();
    }
}
