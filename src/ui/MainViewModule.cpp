// Connect, Read and Write: the form reads its controls, the operation talks to the
// module, and the form shows what came back.
#include "CommandIds.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "ValueText.h"
#include "model/GridLayout.h"
#include "model/LinkTexts.h"
#include "ops/Connect.h"
#include "ops/WriteParams.h"

namespace {
constexpr int kComSpeed = 1, kComDataBits = 2, kComParity = 3, kComStopBits = 4, kComAddress = 5,
              kComProtocol = 6, kComChecksum = 7;
constexpr GridPos kChecksumItem{0, 5};
constexpr int kCommonGroups = 2;
}  // namespace

void CMainView::onConnect() {
    if (!commandAvailable(cmd::kConnect)) return;
    const LinkSettings settings = comLinkSettings();
    ConnectModule(*line_, settings, record_, operator_, [this](const ConnectResult& r) {
        makeComValuesReference();
        setConnected(true);
        enableFactoryModuleBox(true);
        setParamsOpen(true);
        setInfoText(0, ToQ(std::string(r.description)));
        setInfoText(2, ToQ(r.firmware));
        if (GridLayoutFor(r.moduleType)) buildModuleGrid(r.moduleType);
        applyReadResult(r.read);
        setInfoText(1, QString::fromUtf8(kConnectedStateText));
    });
}

void CMainView::onRead() {
    if (!commandAvailable(cmd::kRead)) return;
    // An edit left open would write its text over the value read when it closes.
    moduleGrid_->endEditWithUpdate();
    ReadParams(*line_, record_, operator_, [this](const ReadResult& r) { applyReadResult(r); });
}

void CMainView::applyReadResult(const ReadResult& result) {
    // The I/O groups are filled only into a grid laid out for the record's type; the two
    // common groups exist in every layout.
    const bool ioMatches = builtType_ == record_.moduleTypeCode();
    for (const DecodedItem& item : result.items) {
        if (item.pos.group >= kCommonGroups && !ioMatches) continue;
        setModuleItemValue(item.pos, item.value);
    }
    setModuleItemEnabled(kChecksumItem, result.dconChecksumItemEnabled);
    makeModuleValuesReference();
    setFactoryModuleBoxChecked(false);
}

void CMainView::onWrite() {
    if (!commandAvailable(cmd::kWrite)) return;
    // A value the item refuses keeps its editor open: nothing is sent until it is put right.
    if (!moduleGrid_->endEditWithUpdate()) return;
    comGrid_->endEditWithUpdate();
    // After a cancelled New the grid is empty while a module is connected: writing would
    // send values nobody has seen and move the port.
    const int type = record_.moduleTypeCode();
    if (!GridLayoutFor(type) || builtType_ != type || !collectModuleGrid()) {
        ShowMessage(QString::fromUtf8(kWriteNoGridText));
        return;
    }
    WriteParams(*line_, record_, comLinkSettings().dataBits, operator_, [this](const WriteResult& r) {
        setComItemValue(kComSpeed, std::to_string(r.speed));
        setComItemValue(kComParity, std::string(ParityText(r.parity)));
        setComItemValue(kComStopBits, std::string(StopBitsText(r.stopBits)));
        setComItemValue(kComAddress, r.address);
        setComItemValue(kComProtocol, std::string(ProtocolText(r.protocol)));
        setComItemValue(kComChecksum, std::string(OnOffText(r.dconChecksum)));
        if (r.enableChecksumItem) setComItemEnabled(kComChecksum, true);
        makeModuleValuesReference();
        moduleGrid_->viewport()->update();
    });
}
