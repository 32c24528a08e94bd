#include "CNumberComProp.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <algorithm>

#include "PropertyGrid.h"
#include "QrtApp.h"
#include "ValueText.h"
#include "link/NetAddress.h"

namespace {

constexpr const char* kLastPortKey = "Ports/LastPort";
constexpr const char* kRecentUrlsKey = "Ports/RecentUrls";

std::vector<std::string>& Extra() {
    static std::vector<std::string> ports;
    return ports;
}

SerialPortRoots& Roots() {
    static SerialPortRoots roots;
    return roots;
}

QSettings AppSettings() {
    return QSettings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
}

// The port of `identity` in `ports`, preferring the one still under `path`: twin adapters
// without serial numbers share an identity.
const SerialPortInfo* FindAdapter(const std::vector<SerialPortInfo>& ports, const std::string& identity,
                                  const std::string& path) {
    const SerialPortInfo* found = nullptr;
    for (const auto& p : ports) {
        if (p.identity() != identity) continue;
        if (p.path == path) return &p;
        if (!found) found = &p;
    }
    return found;
}

}  // namespace

QString CNumberComProp::NoPortsText() {
    return tr("Нет портов");
}

CNumberComProp::CNumberComProp(const QString& name, const QString& value)
    : CPropertyItem(name, value.toStdString(), true) {}

QStringList CNumberComProp::RecentUrls() {
    QStringList urls = AppSettings().value(QString::fromLatin1(kRecentUrlsKey)).toStringList();
    // What is kept came from this program, but the file is the user's: only what still parses.
    urls.erase(
        std::remove_if(urls.begin(), urls.end(), [](const QString& u) { return !ParseNetAddress(ToStd(u)); }),
        urls.end());
    while (urls.size() > kRecentUrls) urls.removeLast();
    return urls;
}

void CNumberComProp::SetExtraPorts(std::vector<std::string> ports) {
    Extra() = std::move(ports);
}

const std::vector<std::string>& CNumberComProp::ExtraPorts() {
    return Extra();
}

void CNumberComProp::SetPortRoots(SerialPortRoots roots) {
    Roots() = std::move(roots);
}

const SerialPortInfo* CNumberComProp::portInfo(const std::string& path) const {
    for (const auto& p : ports_)
        if (p.path == path) return &p;
    return nullptr;
}

void CNumberComProp::holdPorts(bool held) {
    held_ = held;
    if (!held_ && stale_) refreshWhenShown();
}

void CNumberComProp::refreshWhenShown() {
    CPropertyGrid* g = grid();
    if (!g) {
        RefreshPorts();
        return;
    }
    // After the handler that ended the scan or the test has shown its own texts, message
    // boxes included: a port that went away meanwhile is the newest news for the status bar.
    const int delayMs = QApplication::activeModalWidget() ? 100 : 0;
    QTimer::singleShot(delayMs, g, [this] {
        if (held_ || !stale_) return;
        if (QApplication::activeModalWidget())
            refreshWhenShown();
        else
            RefreshPorts();
    });
}

bool CNumberComProp::RefreshPorts() {
    if (held_) {
        stale_ = true;
        return true;
    }
    stale_ = false;
    const std::string chosen = ToStd(formatProperty());
    const SerialPortInfo* before = portInfo(chosen);
    const std::string chosenIdentity = before ? before->identity() : std::string();

    // Ports named on the command line come first: the start script names a simulated
    // module's port there, and that is the port a newcomer should find selected.
    std::vector<SerialPortInfo> ports;
    for (const auto& extra : Extra()) {
        SerialPortInfo named;
        named.path = extra;
        ports.push_back(std::move(named));
    }
    for (auto& p : ListSerialPorts(Roots())) ports.push_back(std::move(p));
    ports_ = std::move(ports);
    removeAllOptions();
    for (const auto& p : ports_) addOption(p.path);
    const QStringList urls = RecentUrls();
    if (ports_.empty() && urls.isEmpty()) addOption(kNoPorts);
    for (const QString& u : urls) addOption(ToStd(u));

    std::string next = options().front();
    if (LooksLikeNetAddress(chosen)) {
        // A line on the network does not come and go with the devices.
        addOption(chosen);
        next = chosen;
    } else if (!chosenIdentity.empty()) {
        if (const SerialPortInfo* same = FindAdapter(ports_, chosenIdentity, chosen)) {
            next = same->path;
        } else if (notice_) {
            notice_(next == kNoPorts ? tr("COM порт %1 отключен, других портов нет").arg(ToQ(chosen))
                                     : tr("COM порт %1 отключен, выбран %2").arg(ToQ(chosen), ToQ(next)));
        }
    } else {
        const std::string remembered =
            ToStd(AppSettings().value(QString::fromLatin1(kLastPortKey)).toString());
        if (const SerialPortInfo* last = remembered.empty() ? nullptr : FindAdapter(ports_, remembered, {}))
            next = last->path;
    }
    setValue(next);
    // A fresh list with its first port is not a choice of the user.
    resetOriginalValue();
    return true;
}

bool CNumberComProp::onUpdateValue(const QString& editorText) {
    const std::string typed = ToStd(editorText.trimmed());
    if (LooksLikeNetAddress(typed)) {
        if (!ParseNetAddress(typed)) {
            if (notice_)
                notice_(
                    tr("Адрес линии не понят: ожидается tcp://УЗЕЛ:ПОРТ, rfc2217://УЗЕЛ:ПОРТ или "
                       "modbus-tcp://УЗЕЛ:ПОРТ"));
            return false;  // the editor stays open with what was typed
        }
        QStringList urls = RecentUrls();
        urls.removeAll(ToQ(typed));
        urls.prepend(ToQ(typed));
        while (urls.size() > kRecentUrls) urls.removeLast();
        AppSettings().setValue(QString::fromLatin1(kRecentUrlsKey), urls);
        addOption(typed);
        return CPropertyItem::onUpdateValue(ToQ(typed));
    }
    // Only a listed port is taken from the list; any other text is no port.
    if (std::find(options().begin(), options().end(), typed) == options().end()) {
        if (notice_)
            notice_(tr("Порт %1 не найден: выберите порт из списка или введите адрес линии").arg(ToQ(typed)));
        return false;
    }
    const bool taken = CPropertyItem::onUpdateValue(editorText);
    // The adapter is remembered, not its number: tomorrow it may come as another ttyUSBn.
    if (const SerialPortInfo* p = portInfo(ToStd(formatProperty())))
        AppSettings().setValue(QString::fromLatin1(kLastPortKey), ToQ(p->identity()));
    return taken;
}

QString CNumberComProp::shownText() const {
    const QString value = formatProperty();
    return value == QString::fromUtf8(kNoPorts) ? NoPortsText() : value;
}

QString CNumberComProp::optionLabel(const std::string& option) const {
    if (option == kNoPorts) return NoPortsText();
    const SerialPortInfo* p = portInfo(option);
    const std::string description = p ? p->description() : std::string();
    if (description.empty()) return ToQ(option);
    return ToQ(option) + QStringLiteral(" — ") + ToQ(description);
}

QString CNumberComProp::optionToolTip(const std::string& option) const {
    if (option.empty()) return {};
    if (option == kNoPorts) return NoPortsText();
    if (const auto a = ParseNetAddress(option)) {
        switch (a->kind) {
            case NetLineKind::RawTcp:
                return ToQ(option) + QLatin1Char('\n') +
                       tr("Сервер последовательных портов: скорость линии задана на сервере");
            case NetLineKind::Rfc2217:
                return ToQ(option) + QLatin1Char('\n') +
                       tr("Сервер RFC 2217: скорость и формат линии задает программа");
            case NetLineKind::ModbusTcp:
                return ToQ(option) + QLatin1Char('\n') +
                       tr("Шлюз Modbus TCP: только Modbus, адрес модуля - идентификатор устройства");
        }
    }
    // The value column may cut a long path: the tip gives it whole, then what the port is.
    QStringList lines{ToQ(option)};
    const SerialPortInfo* p = portInfo(option);
    if (!p) return lines.front();
    if (!p->description().empty()) lines << ToQ(p->description());
    if (!p->vidPid.empty()) {
        QString ids = QStringLiteral("VID:PID ") + ToQ(p->vidPid);
        if (!p->serial.empty()) ids += tr(", серийный номер %1").arg(ToQ(p->serial));
        lines << ids;
    }
    if (!p->stableName.empty()) lines << ToQ(p->stableName);
    return lines.join(QLatin1Char('\n'));
}

QVariant CNumberComProp::data(int column, int role) const {
    if (role == Qt::ToolTipRole && (column == 0 || column == 1)) {
        const QString tip = optionToolTip(ToStd(formatProperty()));
        if (!tip.isEmpty()) return tip;
    }
    return CPropertyItem::data(column, role);
}
