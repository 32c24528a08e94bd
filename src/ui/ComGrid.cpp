/*
 * Keeps the link parameters as texts in a property grid and turns them into LinkSettings when a
 * line is to be opened. build() has to run first: it adds the items in the order of ComItem, and
 * item() finds each one by that position. An edit arrives in onPropertyChanged() and a click on
 * the factory box in onFactoryClicked(). applyLineLimits() reads the port text and narrows what
 * may be changed on such a line. While something else owns the line, setLocked() freezes the grid,
 * the box and the port list together.
 */
#include "ComGrid.h"

#include <QCheckBox>
#include <optional>

#include "CNumberComProp.h"
#include "DialogUnits.h"
#include "PropertyGridCtrls.h"
#include "ValueText.h"
#include "link/NetAddress.h"

namespace {
// The enumerator's number is the item's position in the grid. A change to the order of ComItem
// needs the same change in ItemNames() and in the addProperty() calls of build().
int Index(ComItem which) {
    return static_cast<int>(which);
}
}  // namespace

ComGrid::ComGrid(QWidget* form, const DialogUnits& du) : QObject(form) {
    factoryBox_ = new QCheckBox(tr("Заводские настройки COM порта"), form);
    factoryBox_->setObjectName(QStringLiteral("ctl1037"));
    factoryBox_->setGeometry(du.rect(337, 33, 133, 10));

    grid_ = new CPropertyGridCtrlCom(form);
    grid_->setObjectName(QStringLiteral("ctl311"));
    grid_->setGeometry(du.rect(336, 45, 140, 87));

    // clicked() comes only from the user, not from setChecked(). That lets onPropertyChanged()
    // take the check mark off without the factory values being written over the edit.
    connect(factoryBox_, &QCheckBox::clicked, this, &ComGrid::onFactoryClicked);
    connect(grid_, &CPropertyGrid::propertyChanged, this, &ComGrid::onPropertyChanged);
}

QStringList ComGrid::ItemNames() {
    return {tr("COM порт"),
            tr("Скорость"),
            tr("Длина символа"),
            tr("Четность"),
            tr("Количество стоп-бит"),
            tr("Адрес"),
            tr("Протокол"),
            tr("Контрольная сумма DCON")};
}

void ComGrid::build(const ModuleParamRecord& record) {
    grid_->setNameColumnShare(0.65);
    grid_->setHeaderCaptions(tr("Параметры COM порта"), tr("Значение"));
    grid_->setRootIsDecorated(false);
    // A long port path or network address keeps its beginning and its end; the whole text is
    // in the tooltip.
    grid_->setTextElideMode(Qt::ElideMiddle);
    grid_->setIndentation(0);
    grid_->setMarkModified(true);

    auto list = [](const QString& name, const ParamValue& value, const std::vector<std::string>& options) {
        auto* item = new CPropertyItem(name, value, false);
        for (const auto& o : options) item->addOption(o);
        return item;
    };
    const QStringList names = ItemNames();
    auto name = [&names](ComItem which) { return names.at(Index(which)); };
    portItem_ = new CNumberComProp(name(ComItem::Port), QString::fromUtf8(CNumberComProp::kNoPorts));
    grid_->addProperty(portItem_);
    // Connected before the first refresh, so that a notice given during it already has somewhere
    // to go.
    portItem_->setNotice([this](const QString& text) { emit statusText(text); });
    portItem_->RefreshPorts();
    grid_->addProperty(list(name(ComItem::Speed), record.at(field::speed), opt::kSpeeds));
    grid_->addProperty(list(name(ComItem::DataBits), record.at(field::dataBits), {"8", "7"}));
    grid_->addProperty(list(name(ComItem::Parity), record.at(field::parity), opt::kParities));
    grid_->addProperty(list(name(ComItem::StopBits), record.at(field::stopBits), opt::kStopBits));
    grid_->addProperty(new CPropertyItem(name(ComItem::Address), record.at(field::address), true));
    grid_->addProperty(list(name(ComItem::Protocol), record.at(field::protocol), opt::kProtocols));
    auto* checksum = list(name(ComItem::DconChecksum), record.at(field::dconChecksum), opt::kOnOff);
    grid_->addProperty(checksum);
    checksum->enable(false);
    applyLineLimits();
    // Building is not an edit: the values start as their own reference.
    grid_->makeValuesReference();
}

// A position the grid does not hold gives nullptr. The helpers here accept that: text() returns an
// empty string, address() returns 0, and setValue() and setItemEnabled() do nothing.
CPropertyItem* ComGrid::item(ComItem which) const {
    const int index = Index(which);
    return (index >= 0 && index < grid_->propertyCount()) ? grid_->property(index) : nullptr;
}

QString ComGrid::text(ComItem which) const {
    const CPropertyItem* i = item(which);
    return i ? i->formatProperty() : QString();
}

int ComGrid::address() const {
    const CPropertyItem* i = item(ComItem::Address);
    if (!i) return 0;
    // An integer value is taken as it is; any other kind of value is read from the start of its
    // shown text.
    if (const auto* n = std::get_if<std::int32_t>(&i->value())) return *n;
    return LeadingInteger(i->formatProperty());
}

// The one place the COM grid's texts become typed settings.
LinkSettings ComGrid::comLinkSettings() {
    // Has to come before the reads: a value still in an open editor is not in the item's text yet.
    grid_->endEditWithUpdate();
    LinkSettings s;
    s.device = ToStd(text(ComItem::Port));
    s.speed = LeadingInteger(text(ComItem::Speed));
    s.dataBits = LeadingInteger(text(ComItem::DataBits));
    s.parity = ParityOfText(ToStd(text(ComItem::Parity)));
    s.stopBits = StopBitsOfText(ToStd(text(ComItem::StopBits)));
    s.address = address();
    s.protocol = ProtocolOfText(ToStd(text(ComItem::Protocol)));
    s.dconChecksum = IsOnText(ToStd(text(ComItem::DconChecksum)));
    return s;
}

void ComGrid::setValue(ComItem which, const ParamValue& value) {
    if (CPropertyItem* i = item(which)) i->setValue(value);
}

void ComGrid::setItemEnabled(ComItem which, bool enabled) {
    if (CPropertyItem* i = item(which)) i->enable(enabled);
}

void ComGrid::makeValuesReference() {
    grid_->makeValuesReference();
}

void ComGrid::setLocked(bool locked) {
    grid_->setEnabled(!locked);
    factoryBox_->setEnabled(!locked);
    // The port item exists only after build(), hence the check. Unlocking also ends the hold on
    // the port list.
    if (portItem_) portItem_->holdPorts(locked);
}

void ComGrid::refreshPorts() {
    if (portItem_) portItem_->RefreshPorts();
}

void ComGrid::showSpeedRefusal(const QString& why) {
    CPropertyItem* speed = item(ComItem::Speed);
    if (!speed) return;
    if (why.isEmpty()) {
        // Once the mark is gone, the speed tooltip is set anew from the current port, so it states
        // that line's limit or nothing.
        speed->clearFileDifference();
        applyLineLimits();
        return;
    }
    speed->markWith(why);
}

// Any edit makes an earlier speed refusal out of date, and the set may no longer be the factory
// one, so the mark and the check mark both go, whichever item was edited.
void ComGrid::onPropertyChanged(CPropertyItem*) {
    showSpeedRefusal(QString());
    if (factoryBox_->isChecked()) factoryBox_->setChecked(false);
    applyLineLimits();
    // Comes after applyLineLimits(), which may just have replaced DCON with Modbus RTU; the
    // checksum item has to follow the final protocol.
    setItemEnabled(ComItem::DconChecksum, text(ComItem::Protocol) == QLatin1String("DCON"));
}

void ComGrid::applyLineLimits() {
    // A serial device path is no network address, so both flags stay false, the tooltips are
    // emptied and the protocol is free to choose. A ModbusTcp line sets both flags, which is why
    // gateway is tested first below. An Rfc2217 line sets neither, since its speed can be set from
    // here.
    const std::optional<NetAddress> net = ParseNetAddress(ToStd(text(ComItem::Port)));
    const bool gateway = net && net->kind == NetLineKind::ModbusTcp;
    const bool serverSpeed = net && net->kind != NetLineKind::Rfc2217;
    const auto tip = [this](ComItem which, const QString& why) {
        if (CPropertyItem* i = item(which))
            for (int c = 0; c < 2; ++c) i->setToolTip(c, why);
    };
    // The speed stays editable on such a line: it is the speed the server's line runs at, and
    // the reply time-outs are reckoned from it. The tool only never sets it.
    QString speedTip;
    if (gateway)
        speedTip =
            tr("Скорость линии задана на шлюзе и из программы не меняется: укажите ее, по ней "
               "рассчитываются тайм-ауты ответа");
    else if (serverSpeed)
        speedTip =
            tr("Скорость линии задана на сервере и из программы не меняется: укажите ее, по ней "
               "рассчитываются тайм-ауты ответа");
    tip(ComItem::Speed, speedTip);
    // Written only when it differs. Moving from a gateway to another line frees the item again but
    // leaves Modbus RTU in it.
    if (gateway && text(ComItem::Protocol) != QLatin1String("Modbus RTU"))
        setValue(ComItem::Protocol, std::string("Modbus RTU"));
    setItemEnabled(ComItem::Protocol, !gateway);
    tip(ComItem::Protocol,
        gateway ? tr("Шлюз Modbus TCP передает только Modbus: протокол DCON через него недоступен")
                : QString());
}

void ComGrid::onFactoryClicked() {
    // The port, the protocol and the checksum setting keep their values. As setValue() causes no
    // change reaction, the box is not unchecked by its own writes.
    const ModuleParamRecord defaults = ModuleParamRecord::makeDefaults();
    setValue(ComItem::Speed, defaults.at(field::speed));
    setValue(ComItem::DataBits, defaults.at(field::dataBits));
    setValue(ComItem::Parity, defaults.at(field::parity));
    setValue(ComItem::StopBits, defaults.at(field::stopBits));
    setValue(ComItem::Address, defaults.at(field::address));
}
