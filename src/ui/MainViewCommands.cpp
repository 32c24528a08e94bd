// The form's command table: each command of the form once, with its handler and the
// rules the frame and the form offer it by.
#include "CommandIds.h"
#include "MainView.h"
#include "SearchPanel.h"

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
        (this->*command->handler)();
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
