// The bus dialogs: every module on the line, and commissioning a batch of new modules. Each
// is modal and holds the line while it is open; the set shown in the module grid stays.
#include <QComboBox>

#include "BusInventoryDlg.h"
#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommissionDlg.h"
#include "FrameLink.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "model/LinkTexts.h"
#include "ops/OpFailure.h"

int CMainView::runBusDialog(QDialog& dialog) {
    busDialogOpen_ = true;
    if (frame_) frame_->updateCommands();
    // The dialog opens the port it chose from the list: the list stays as it is until it closes.
    CNumberComProp* port = comGrid_->portItem();
    if (port) port->holdPorts(true);
    const int result = dialog.exec();
    if (port) port->holdPorts(false);
    busDialogOpen_ = false;
    if (frame_) frame_->updateCommands();
    return result;
}

void CMainView::onBusTookLine() {
    setConnected(false);
    setInfoText(1, tr("Нет соединения"));
}

void CMainView::onBusInventory() {
    if (!line_->hasExchanges()) {
        ShowMessage(QString::fromUtf8(Text(OpsMsg::NoExchanges)));
        return;
    }
    BusInventoryDlg dialog(*line_, *comGrid_, record_, operator_, this);
    connect(&dialog, &BusInventoryDlg::lineTaken, this, &CMainView::onBusTookLine);
    if (runBusDialog(dialog) != QDialog::Accepted || !dialog.chosen()) return;

    // The module's own settings go where Connect reads them; the line settings the scan used stay.
    const InventoryModule& m = *dialog.chosen();
    const bool dcon = m.protocol == SearchProtocol::Dcon;
    comGrid_->setValue(ComItem::Speed, std::to_string(m.speed));
    comGrid_->setValue(ComItem::Address, m.address);
    comGrid_->setValue(ComItem::Protocol,
                       std::string(ProtocolText(dcon ? Protocol::Dcon : Protocol::ModbusRtu)));
    if (dcon)
        comGrid_->setValue(ComItem::DconChecksum,
                           std::string(OnOffText(dialog.checksumBox()->currentIndex() == 1)));
    comGrid_->setItemEnabled(ComItem::DconChecksum, dcon);
    onConnect();
}

void CMainView::onCommissioning() {
    if (!line_->hasExchanges()) {
        ShowMessage(QString::fromUtf8(Text(OpsMsg::NoExchanges)));
        return;
    }
    CommissionDlg dialog(*line_, *comGrid_, record_, operator_, this);
    connect(&dialog, &CommissionDlg::lineTaken, this, &CMainView::onBusTookLine);
    runBusDialog(dialog);
}
