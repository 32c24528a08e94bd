// The search panel: a scan on a worker thread that the form learns about only from
// posted events, and the found speed and address put into the record and the COM grid.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "CNumberComProp.h"
#include "CommandIds.h"
#include "FrameLink.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "UwmMessages.h"
#include "ValueText.h"
#include "ops/OpenPort.h"

namespace {
constexpr int kComSpeed = 1, kComAddress = 5;

// UWM_SEARCH_PROGRESS and UWM_SEARCH_DONE of one scan: the scan they belong to and, for
// the end, its outcome travel with them.
class SearchEvent : public UwmEvent {
  public:
    SearchEvent(int message, long long lParam, unsigned scanId, QString text, const SearchOutcome& outcome)
        : UwmEvent(message, lParam, std::move(text)), scanId(scanId), outcome(outcome) {}
    const unsigned scanId;
    const SearchOutcome outcome;
};

// A message box the worker waits on until the person has seen it.
class SearchMessageEvent : public QEvent {
  public:
    static QEvent::Type type() {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    SearchMessageEvent(unsigned scanId, QString text)
        : QEvent(type()), scanId(scanId), text(std::move(text)) {}
    const unsigned scanId;
    const QString text;
};

QString FromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

void CMainView::onSearch() {
    if (!commandAvailable(cmd::kSearch)) return;
    if (!OpenPortFromSettings(*line_, comLinkSettings(), record_, operator_)) return;
    emptyModuleGrid();
    setParamsOpen(false);
    setConnected(false);
    const std::optional<SearchProtocol> protocol = SearchProtocolOf(record_);
    if (!protocol) return;

    searchRunning = true;
    const unsigned id = ++scanId_;
    // Worker side: nothing here touches a widget or the record.
    ModuleSearch::Events events;
    events.progress = [this, id](int speed, int address) {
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
    if (!search_->start(*protocol, std::move(events))) {
        searchRunning = false;
        return;
    }
    scanActive_ = true;
    setScanState(true);
    edit1001_->setText(
        QString::fromUtf8(*protocol == SearchProtocol::Modbus ? kSearchingModbusText : kSearchingDconText));
}

void CMainView::onCancelSearch() {
    searchRunning = false;
    search_->stop();
}

bool CMainView::searchEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == SearchMessageEvent::type()) {
        const auto* e = static_cast<SearchMessageEvent*>(event);
        if (scanActive_ && e->scanId == scanId_) onSearchMessage(e->text);
        return true;
    }
    if (type != uwm::EventType(uwm::kSearchProgress) && type != uwm::EventType(uwm::kSearchDone))
        return false;

    const auto* uwmEvent = static_cast<const UwmEvent*>(event);
    const auto* own = dynamic_cast<const SearchEvent*>(uwmEvent);
    // Events of an abandoned scan arrive after it has been written off.
    if (own && (!scanActive_ || own->scanId != scanId_)) return true;
    if (type == uwm::EventType(uwm::kSearchProgress)) {
        onSearchProgress(uwmEvent->text());
        return true;
    }
    SearchOutcome outcome;
    if (own) {
        outcome = own->outcome;
    } else {
        outcome.end = uwmEvent->lParam() != 0 ? SearchEnd::Found : SearchEnd::NotFound;
        outcome.speed = LeadingInteger(ToQ(record_.text(field::speed)));
        outcome.address = record_.integer(field::address);
    }
    onSearchDone(outcome);
    return true;
}

void CMainView::onSearchProgress(const QString& text) {
    edit1002_->setText(text);
}

void CMainView::onSearchMessage(const QString& text) {
    ShowMessage(text);
    search_->messageSeen();
}

void CMainView::onSearchDone(const SearchOutcome& outcome) {
    scanActive_ = false;
    searchRunning = false;
    setScanState(false);
    // The worker has told why it stopped; its texts stay.
    if (outcome.end == SearchEnd::SendFailed) return;

    if (!outcome.found()) {
        edit1001_->setText(QString::fromUtf8(kNotFoundLineText));
        edit1002_->clear();
        ShowMessage(QString::fromUtf8(kNotFoundMessageText));
        setStatusText(QString::fromUtf8(kNotFoundStatusText));
        return;
    }
    StoreFoundSettings(record_, outcome);
    setComItemValue(kComSpeed, record_.at(field::speed));
    setComItemValue(kComAddress, record_.at(field::address));
    edit1001_->setText(QString::fromUtf8(kFoundLine1Text));
    edit1002_->setText(QString::fromUtf8(kFoundLine2Text));
    box1041_->setChecked(false);
    onSearchModeClicked();
    setStatusText(QString::fromUtf8(kFoundStatusText));
}

void CMainView::setScanState(bool scanning) {
    // The scan opened the port from these settings and its result lands in them.
    comGrid_->setEnabled(!scanning);
    comPortItem_->holdPorts(scanning);
    box1037_->setEnabled(!scanning);
    box1041_->setEnabled(!scanning);
    const bool armed = box1041_->isChecked();
    button1007_->setEnabled(!scanning && armed);
    button1008_->setEnabled(scanning || armed);
    if (frame_) frame_->updateCommands();
}

void CMainView::abandonSearch() {
    if (!scanActive_) return;
    // Stops the scan, lets a worker waiting on a message go, and waits for it.
    search_ = std::make_unique<ModuleSearch>(*line_);
    scanActive_ = false;
    searchRunning = false;
    setScanState(false);
}
