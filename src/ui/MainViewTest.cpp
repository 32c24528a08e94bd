// Testing: the test dialog for the record's module type, on the line of the connection.
#include "CNumberComProp.h"
#include "ComGrid.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "TestView.h"
#include "ops/Checkout.h"
#include "ops/OpFailure.h"

void CMainView::onTesting() {
    if (!line_->hasExchanges()) {
        ShowMessage(QString::fromUtf8(Text(OpsMsg::NoExchanges)));
        return;
    }
    CTestView dialog(*line_, record_.moduleTypeCode(), this);
    {
        CheckoutHeader header;
        const LinkSettings link = comGrid_->comLinkSettings();
        header.name = connectedName_;
        header.type = record_.moduleTypeCode();
        header.firmware = connectedFirmware_;
        header.address = link.address;
        header.speed = link.speed;
        header.protocol = "Modbus RTU";
        header.started = CheckoutNow();
        header.computer = CheckoutComputerName();
        header.params = CheckoutParams(record_);
        dialog.setCheckoutHeader(std::move(header));
    }
    connect(&dialog, &CTestView::portLost, this, [](const QString& text) { ShowMessage(text); });
    connect(&dialog, &CTestView::repliesLostOnSharedPort, this, &CMainView::setStatusText);
    setStatusText(CTestView::tr(kTestingStatusText));
    // Closing the dialog waits for a poll cycle still on the line. Until then the port
    // list stays as it is, whatever comes or goes in /dev.
    CNumberComProp* port = comGrid_->portItem();
    if (port) port->holdPorts(true);
    dialog.exec();
    if (port) port->holdPorts(false);
}
