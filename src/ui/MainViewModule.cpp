// Connect, Read and Write: the form reads its controls, the operation talks to the
// module, and the form shows what came back.
#include <QCheckBox>

#include "ComGrid.h"
#include "GuiOperator.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "SearchPanel.h"
#include "ValueText.h"
#include "model/GridLayout.h"
#include "model/LinkTexts.h"
#include "ops/Connect.h"
#include "ops/WriteParams.h"

namespace {
constexpr GridPos kChecksumItem{0, 5};
// Column 1 of the information row once a module is connected.
constexpr const char* kConnectedStateText = QT_TRANSLATE_NOOP("CMainView", "Соединен");
}  // namespace

void CMainView::onConnect() {
    searchPanel_->clearResult();
    const LinkSettings settings = comGrid_->comLinkSettings();
    const LineWaitCursor wait(window());
    ConnectModule(*line_, settings, record_, operator_, [this](const ConnectResult& r) {
        comGrid_->makeValuesReference();
        setConnected(true);
        factoryModuleBox_->setEnabled(true);
        setParamsOpen(true);
        setInfoText(0, ToQ(std::string(r.description)));
        setInfoText(2, ToQ(r.firmware));
        connectedName_ = r.name;
        connectedFirmware_ = r.firmware;
        if (GridLayoutFor(r.moduleType)) buildModuleGrid(r.moduleType);
        applyReadResult(r.read);
        setInfoText(1, tr(kConnectedStateText));
    });
    // A server that kept its own speed says so beside the speed asked, for the next try.
    comGrid_->showSpeedRefusal(ToQ(line_->port.SpeedRefusal()));
}

void CMainView::onRead() {
    // An edit left open would write its text over the value read when it closes.
    moduleGrid_->endEditWithUpdate();
    const LineWaitCursor wait(window());
    ReadParams(*line_, record_, operator_, [this](const ReadResult& r) { applyReadResult(r); });
}

// The values go into the grid only: the record takes them when the grid is collected for
// Write or Save, so a New after a Read still keeps the record's own watchdog settings.
void CMainView::applyReadResult(const ReadResult& result) {
    // The I/O groups are filled only into a grid laid out for the type they were decoded
    // for; the two common groups exist in every layout.
    const bool ioMatches = builtType_ == result.moduleType;
    for (const DecodedItem& item : result.items) {
        if (!InCommonGroups(item.pos) && !ioMatches) continue;
        setModuleItemValue(item.pos, item.value);
    }
    setModuleItemEnabled(kChecksumItem, result.dconChecksumItemEnabled);
    clearFileMarks();
    makeModuleValuesReference();
    factoryModuleBox_->setChecked(false);
}

void CMainView::onWrite() {
    // A value the item refuses keeps its editor open: nothing is sent until it is put right.
    if (!moduleGrid_->endEditWithUpdate()) return;
    comGrid_->grid()->endEditWithUpdate();
    // After a cancelled New the grid is empty while a module is connected: writing would
    // send values nobody has seen and move the port.
    const int type = record_.moduleTypeCode();
    if (!GridLayoutFor(type) || builtType_ != type || !collectModuleGrid()) {
        ShowMessage(QString::fromUtf8(Text(OpsMsg::WriteNoGrid)));
        return;
    }
    const LineWaitCursor wait(window());
    WriteParams(*line_, record_, comGrid_->comLinkSettings().dataBits, operator_,
                [this](const WriteResult& r) {
                    comGrid_->setValue(ComItem::Speed, std::to_string(r.speed));
                    comGrid_->setValue(ComItem::Parity, std::string(ParityText(r.parity)));
                    comGrid_->setValue(ComItem::StopBits, std::string(StopBitsText(r.stopBits)));
                    comGrid_->setValue(ComItem::Address, r.address);
                    comGrid_->setValue(ComItem::Protocol, std::string(ProtocolText(r.protocol)));
                    comGrid_->setValue(ComItem::DconChecksum, std::string(OnOffText(r.dconChecksum)));
                    if (r.enableChecksumItem) comGrid_->setItemEnabled(ComItem::DconChecksum, true);
                    clearFileMarks();
                    makeModuleValuesReference();
                    moduleGrid_->viewport()->update();
                });
}
