/*
 * Plays the module's side of the DCON text protocol: takes one received line and returns either a
 * framed reply or silence with the reason for it. The line passes the checksum test first, if the
 * model has checksums on, then the tests of form, prefix and address. Only a line that passes them
 * all counts as activity and reaches the commands, some of which change the model. Replies begin
 * with '!' for a known command and '?' for any other.
 */
#include "DconResponder.h"

#include <string>

#include "protocol/Checksums.h"

namespace {

Response Silent(SimMsg why) {
    Response r;
    r.why = why;
    return r;
}

Response Reply(char prefix, int address, const std::string& data, bool checksum, bool switchesLine = false) {
    Response r;
    r.reply = true;
    r.bytes = FrameDconReply(prefix, address, data, checksum);
    r.switchesLine = switchesLine;
    return r;
}

// Capital letters only: an address or checksum written with a to f is met with silence.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::vector<std::uint8_t> FrameDconReply(char prefix, int address, const std::string& data, bool checksum) {
    std::string text;
    text += prefix;
    text += HexDigit(static_cast<std::uint8_t>((address >> 4) & 0x0F));
    text += HexDigit(static_cast<std::uint8_t>(address & 0x0F));
    text += data;
    if (checksum) {
        // The "C0" mark is part of the sum, while the two digits and the carriage return are not.
        // Address 10 with no data gives "!0A" plain and "!0AC0" plus two digits with a checksum.
        text += "C0";
        const std::uint8_t sum =
            DconChecksum(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        text += HexDigit(sum >> 4);
        text += HexDigit(sum & 0x0F);
    }
    text += '\r';
    return {text.begin(), text.end()};
}

Response RespondDcon(ModuleModel& model, int address, const std::uint8_t* line, std::size_t size,
                     ModuleModel::Clock::time_point now) {
    std::string text(reinterpret_cast<const char*>(line), size);
    const bool checksum = model.DconChecksumOn();
    if (checksum) {
        // The master's checksum: "C0" then two digits over everything before them.
        if (text.size() < 7) return Silent(SimMsg::SilentNoChecksum);
        // The shortest line, such as "$01" + "C0" + two digits, has 7 characters, so digits is at
        // least 5 and digits - 2 cannot wrap around.
        const std::size_t digits = text.size() - 2;
        if (!IsHex(text[digits]) || !IsHex(text[digits + 1]) || text.compare(digits - 2, 2, "C0") != 0) {
            return Silent(SimMsg::SilentNoChecksum);
        }
        const std::uint8_t sum = DconChecksum(line, digits);
        if (HexValue(text[digits]) * 16 + HexValue(text[digits + 1]) != sum)
            return Silent(SimMsg::SilentBadChecksum);
        text.resize(digits - 2);
    }
    if (text.size() < 3 || !IsHex(text[1]) || !IsHex(text[2])) return Silent(SimMsg::SilentNotACommand);
    const char prefix = text[0];
    if (prefix != '$' && prefix != '#' && prefix != '%' && prefix != '@' && prefix != '~') {
        return Silent(SimMsg::SilentNotACommand);
    }
    if (HexValue(text[1]) * 16 + HexValue(text[2]) != address) return Silent(SimMsg::SilentOtherAddress);

    model.NoteActivity(now);
    const std::string command = text.substr(3);
    if (prefix == '$') {
        if (command == "H") return Reply('!', address, checksum ? "1" : "0", checksum);
        if (command == "H0" || command == "H1") {
            const bool on = command[1] == '1';
            model.SetDconChecksum(on);
            // Framed by the new setting, not the one the request came with: the reply to H1
            // already carries a checksum and the reply to H0 has none.
            Response r = Reply('!', address, "", on, true);
            r.networkWrite = true;
            return r;
        }
        if (command == "P") return Reply('!', address, "1", checksum);
        // The model is on Modbus from here, but this last reply still goes out as DCON text.
        if (command == "P0") {
            model.SetProtocol(Protocol::Modbus);
            return Reply('!', address, "", checksum, true);
        }
        if (command == "P1") return Reply('!', address, "", checksum);
        if (command == "C") return Reply('!', address, "", checksum);
    }
    // Reached by unknown '$' commands and by everything sent with the other four prefixes.
    return Reply('?', address, "", checksum);
}
