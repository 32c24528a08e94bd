/*
 * Answers one Modbus RTU frame from the module's registers. RespondModbus drops in silence what a
 * slave must not answer, then refuses bad requests with an exception, and only then reads or
 * writes the model, which has the last word on addresses and values. Replies leave through Finish,
 * which adds the CRC and marks those after which the line settings change.
 */
#include "ModbusResponder.h"

#include "protocol/Checksums.h"

namespace {

std::uint16_t Be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

Response Finish(std::vector<std::uint8_t> body, bool switchesLine = false) {
    // Only a write touches the line, so a reply that changes it answered a network write.
    const std::uint16_t crc = Crc16(body.data(), body.size());
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    Response r;
    r.reply = true;
    r.bytes = std::move(body);
    r.switchesLine = switchesLine;
    r.networkWrite = switchesLine;
    return r;
}

Response Exception(std::uint8_t address, std::uint8_t function, int code) {
    // The top bit of the function marks an exception: a refused function 3 comes back as 0x83.
    return Finish({address, static_cast<std::uint8_t>(function | 0x80), static_cast<std::uint8_t>(code)});
}

Response Silent(SimMsg why) {
    Response r;
    r.why = why;
    return r;
}

bool TouchesLine(int start, int count) {
    // True when the range start..start+count-1 meets 20..25: start 18 with count 2 ends at 19 and
    // misses, count 3 reaches 20.
    return start <= 25 && start + count > 20;
}

}  // namespace

std::size_t ModbusFrameLength(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    switch (data[1]) {
        case 3:
        case 4:
        case 6:
            return 8;
        case 16:
            // Seven bytes up to the byte count, the data, two of CRC: writing 2 registers makes 9
            // + 4 = 13.
            return size < 7 ? 0 : 9u + data[6];
        default:
            return 0;
    }
}

bool WritesNetworkBlock(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < 8 || (frame[1] != 6 && frame[1] != 16)) return false;
    return TouchesLine(Be16(frame.data() + 2), frame[1] == 6 ? 1 : Be16(frame.data() + 4));
}

Response RespondModbus(ModuleModel& model, int address, const std::uint8_t* frame, std::size_t size,
                       int forcedException, ModuleModel::Clock::time_point now) {
    if (size < 4) return Silent(SimMsg::SilentShortFrame);
    const std::uint16_t crc = Crc16(frame, size - 2);
    if (frame[size - 2] != (crc & 0xFF) || frame[size - 1] != (crc >> 8)) return Silent(SimMsg::SilentBadCrc);
    if (frame[0] == 0) return Silent(SimMsg::SilentBroadcast);
    if (frame[0] != address) return Silent(SimMsg::SilentOtherAddress);

    // Only a frame with a good CRC and this address gets here, so traffic for other modules does
    // not hold off the watchdog; a request refused below still does.
    model.NoteActivity(now);
    const std::uint8_t fn = frame[1];
    const std::size_t expected = ModbusFrameLength(frame, size);
    // A function 16 frame too short to show its byte count also has length 0; it is refused by the
    // size check that follows.
    if (expected == 0 && fn != 3 && fn != 4 && fn != 6 && fn != 16)
        return Exception(frame[0], fn, kIllegalFunction);
    if (size != expected) return Exception(frame[0], fn, kIllegalValue);
    // A forced exception comes before the model is touched, so a write answered this way changes
    // nothing.
    if (forcedException) return Exception(frame[0], fn, forcedException);

    const int start = Be16(frame + 2);
    if (fn == 3 || fn == 4) {
        const int count = Be16(frame + 4);
        std::uint16_t values[125];
        // The model refuses counts outside 1..125 before it fills values, so the array is large
        // enough.
        const int e =
            fn == 3 ? model.ReadHolding(start, count, values) : model.ReadInput(start, count, values);
        if (e) return Exception(frame[0], fn, e);
        std::vector<std::uint8_t> body{frame[0], fn, static_cast<std::uint8_t>(2 * count)};
        for (int i = 0; i < count; ++i) PutBe16(body, values[i]);
        return Finish(std::move(body));
    }
    if (fn == 6) {
        const std::uint16_t value = Be16(frame + 4);
        if (int e = model.WriteHolding(start, 1, &value, now)) return Exception(frame[0], fn, e);
        // The reply to a write repeats the request's first six bytes. The switch is marked only
        // after the model took the write.
        return Finish(std::vector<std::uint8_t>(frame, frame + 6), TouchesLine(start, 1));
    }
    const int count = Be16(frame + 4);
    // The byte count has to match the register count; with the size check above, this keeps the
    // loop below inside the frame.
    if (count < 1 || count > 123 || frame[6] != 2 * count) return Exception(frame[0], fn, kIllegalValue);
    std::uint16_t values[123];
    for (int i = 0; i < count; ++i) values[i] = Be16(frame + 7 + 2 * i);
    if (int e = model.WriteHolding(start, count, values, now)) return Exception(frame[0], fn, e);
    return Finish(std::vector<std::uint8_t>(frame, frame + 6), TouchesLine(start, count));
}
