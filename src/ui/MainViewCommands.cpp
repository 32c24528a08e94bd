// The form's command table: each command of the form once, with its handler and the
// rules the frame and the form offer it by.
#include "CommandIds.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "SearchPanel.h"
#include "ops/PortLost.h"

const CMainView::Command* CMainView::findCommand(int id) {
    using Needs = CommandNeeds;
    static const Command table[] = {
        {cmd::kFileNew, &CMainView::onFileNew, true, Needs::Nothing},
        {cmd::kFileOpen, &CMainView::onFileOpen, true, Needs::Nothing},
        {cmd::kFileSave, &CMainView::onFileSave, true, Needs::ParamSet},
        {cmd::kFileClose, &CMainView::onFileClose, true, Needs::ParamSet},
        {cmd::kConnect, &CMainView::onConnect, true, Needs::Nothing},
        {cmd::kRead, &CMainView::onRead, true, Needs::Connection},
        {cmd::kWrite, &CMainView::onWrite, true, Needs::Connection},
        {cmd::kCompareFile, &CMainView::onCompareFile, true, Needs::ParamSet},
        {cmd::kTesting, &CMainView::onTesting, true, Needs::Nothing},
        {cmd::kSearch, &CMainView::onSearch, true, Needs::Nothing},
        {cmd::kBusInventory, &CMainView::onBusInventory, true, Needs::Nothing},
        {cmd::kCommissioning, &CMainView::onCommissioning, true, Needs::Nothing},
        // Stopping the scan is what a scan leaves offered.
        {cmd::kCancelSearch, &CMainView::onCancelSearch, false, Needs::Nothing},
    };
    for (const Command& c : table)
        if (c.id == id) return &c;
    return nullptr;
}

bool CMainView::onCmdMsg(int id) {
    const Command* command = findCommand(id);
    if (!command) return false;
    if (commandAvailable(id)) {
        const bool outer = !commandRunning_;
        commandRunning_ = true;
        (this->*command->handler)();
        if (outer) commandRunning_ = false;
        // A port lost under a command ends the connection as Close would; a failed Connect
        // leaves everything as it was.
        if (id != cmd::kConnect && line_->port.Lost()) onPortLost();
    }
    return true;
}

void CMainView::onPortLost() {
    setConnected(false);
    setInfoText(1, tr("Нет соединения"));
}

void CMainView::watchLine() {
    if (!connected_ || commandRunning_ || busDialogOpen_ || searchPanel_->scanActive()) return;
    BusLine& port = line_->port;
    if (!port.IsOpen() && !port.Lost()) return;
    if (port.WaitPresent(0) && !port.Lost()) return;
    // As a Read that found the port gone: the window first, then the same message.
    onPortLost();
    ShowMessage(QString::fromStdString(PortLostText(port)));
}

bool CMainView::commandAvailable(int id) const {
    const Command* command = findCommand(id);
    return !command || !command->refusedWhileScanning || (!searchPanel_->scanActive() && !busDialogOpen_);
}

void CMainView::onSearch() {
    searchPanel_->start();
}

void CMainView::onCancelSearch() {
    searchPanel_->cancel();
}
