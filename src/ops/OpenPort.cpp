#include "ops/OpenPort.h"

#include <cerrno>

#include "link/NetAddress.h"
#include "link/serialports.h"
#include "model/LinkTexts.h"
#include "text/SystemReason.h"

namespace {

bool Refuse(Operator& op, std::string_view text, OpFailure why, OpFailure* failure) {
    op.message(text);
    if (failure) *failure = why;
    return false;
}

// The number of a "COMn" name: the leading run of C, O and M stripped, then a decimal number.
int ComPortNumber(std::string_view name) {
    std::size_t i = 0;
    while (i < name.size() && (name[i] == 'C' || name[i] == 'O' || name[i] == 'M')) ++i;
    return LeadingInteger(name.substr(i));
}

}  // namespace

std::string SharedPortText(const std::vector<PortHolder>& holders) {
    std::string text;
    for (const PortHolder& h : holders) {
        // The command name is the other program's to choose: no control byte of it reaches a terminal.
        std::string name = h.program;
        for (char& c : name) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        }
        if (!text.empty()) text += "; ";
        text += Text(OpsMsg::SharedPort, name, h.pid);
    }
    return text;
}

bool OpenPortFromSettings(ModuleLine& line, const LinkSettings& settings, ModuleParamRecord& record,
                          Operator& op, OpFailure* failure) {
    if (failure) *failure = OpFailure::None;
    if (!line.hasExchanges()) return Refuse(op, Text(OpsMsg::NoExchanges), OpFailure::NoExchanges, failure);

    const std::string_view name = settings.device;
    const bool network = LooksLikeNetAddress(name);
    if (network && !ParseNetAddress(name))
        return Refuse(op, Text(OpsMsg::BadNetAddress), OpFailure::BadSettings, failure);
    if (network) {
        // A line on the network: no port number and no device path to check.
    } else if (name.starts_with("COM")) {
        const int number = ComPortNumber(name);
        if (number == 0) return Refuse(op, Text(OpsMsg::NoDevice), OpFailure::BadSettings, failure);
        if (number < 0 || number > 1024)
            return Refuse(op, Text(OpsMsg::PortRange), OpFailure::BadSettings, failure);
    }
#ifdef _WIN32
    // Only "COMn" names a port here ("Нет портов" or any other text names none).
    if (!network && !name.starts_with("COM"))
        return Refuse(op, Text(OpsMsg::NoDevice), OpFailure::BadSettings, failure);
#else
    // Ports here are named by their device path; a Windows port name names no device.
    if (!network && !name.starts_with("/"))
        return Refuse(op, Text(OpsMsg::NoDevice), OpFailure::BadSettings, failure);
#endif

    const int speed = settings.speed;
    // Only the low 8 bits reach a frame, so 0 (broadcast) and anything past 255 would
    // silently address another module.
    if (settings.address < kMinAddress || settings.address > kMaxAddress)
        return Refuse(op, Text(OpsMsg::AddressRange), OpFailure::BadSettings, failure);

    record.at(field::protocol) = std::string(ProtocolText(settings.protocol));
    if (settings.protocol == Protocol::Dcon) {
        record.at(field::dconChecksum) = std::string(OnOffText(settings.dconChecksum));
        line.dconExchange->checksumOn = settings.dconChecksum;
    }

    errno = 0;
    if (speed <= 0 ||
        !line.port.Open(settings.device, speed, settings.parity,
                        static_cast<std::uint8_t>(settings.dataBits & 0xFF), settings.stopBits)) {
        // The port leaves the system's reason in errno ("Permission denied" for a user outside
        // the dialout group); the fixed message alone would not tell what to mend.
        const int reason = errno;
        line.port.Close();
        // Another program holding the port may be why it would not open.
        if (!network) {
            if (const std::string note = SharedPortText(OtherPortHolders(settings.device)); !note.empty())
                op.status(note);
        }
        // A line on the network names its host and why it failed in its own words.
        if (const std::string why = line.port.FailureText(); !why.empty())
            return Refuse(op, why, OpFailure::PortOpen, failure);
        Refuse(op, Text(OpsMsg::OpenFailed), OpFailure::PortOpen, failure);
        if (reason != 0) op.status(settings.device + ": " + SystemReasonText(reason));
        return false;
    }

    if (settings.protocol == Protocol::Dcon && !line.port.CarriesDcon()) {
        line.port.Close();
        return Refuse(op, Text(OpsMsg::DconNotCarried), OpFailure::BadSettings, failure);
    }

    line.settings = settings;
    const auto address = static_cast<std::uint8_t>(settings.address & 0xFF);
    line.modbusExchange->speed = static_cast<std::uint32_t>(speed);
    line.dconExchange->speed = static_cast<std::uint32_t>(speed);
    line.modbusExchange->request.address = address;
    line.dconExchange->request.address = address;
    CModbusCom::IndexFromSpeed(*line.modbusExchange, speed);
    return true;
}
