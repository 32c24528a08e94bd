// The protocol layer's texts in an English run: the messages for the result codes and the traffic
// monitor's reading of each kind of frame, register names and option values included. The Russian
// texts are what outcome_test.cpp and frame_meaning_test.cpp check.
#include <gtest/gtest.h>

#include <string>

#include "ModbusBytes.h"
#include "model/RegisterNames.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"
#include "protocol/FrameMeaning.h"
#include "protocol/Outcome.h"
#include "support/LanguageChecks.h"
#include "text/Lang.h"

namespace {

// A call with a literal builds the std::string up to the first zero byte, which is why the DCON
// row with 0x00 behind the carriage return lists its bytes one by one.
Bytes Line(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Takes a frame without its CRC; WithCrc appends it before the lowest bit of the last byte is
// flipped. Modbus sends the CRC low byte first, so the last byte is the half printed first: CE71
// becomes CF71.
Bytes SpoiltCrc(Bytes frame) {
    frame = WithCrc(frame);
    frame.back() ^= 0x01;
    return frame;
}

TEST(EnglishTexts, OutcomeMessages) {
    // A named local, so it lives until the test body ends; an unnamed temporary would be gone
    // before the first text is asked for.
    EnglishRun english;
    const struct {
        // The row with kModbusOtherException adds the module's exception code to that base, and
        // the message must give it back as two hex digits: base + 0x0A reads "code 0A".
        int code;
        std::string_view text;
    } modbus
        [] =
            {
                {kModbusIllegalFunction,
                 "Modbus error (code 01): The function code received cannot be processed"},
                {kModbusIllegalAddress,
                 "Modbus error (code 02): The data address given in the request is not available"},
                {kModbusIllegalValue,
                 "Modbus error (code 03): The value in the data field of the request is not allowed"},
                {kModbusOtherException + 0x0A,
                 "Modbus error (code 0A): The module cannot execute the request"},
                {kModbusMismatch, "The module's reply does not match the request"},
                {kModbusBadCrc, "Checksum error in a Modbus message from the module"},
                {kModbusNoReply,
                 "The module does not answer over Modbus: check the COM port settings and the module's "
                 "wiring. If the "
                 "module's link settings are not known, search for the module"},
                {kModbusOk, ""},
            },
  dcon[] = {
      {kDconBadChecksum, "Checksum error in a DCON message from the module"},
      {kDconRefused, "The module cannot execute the command"},
      {kDconMismatch, "The module's reply does not match the request"},
      {kDconNoReply,
       "The module does not answer over DCON: check the COM port settings and the module's wiring. If the "
       "module's link settings are not known, search for the module"},
      {kDconOk, ""},
  };
    // Rows have no names, so the code is printed to tell which one failed. Success must give an
    // empty message.
    for (const auto& c : modbus) EXPECT_EQ(ModbusOutcomeMessage(c.code), c.text) << c.code;
    for (const auto& c : dcon) EXPECT_EQ(DconOutcomeMessage(c.code), c.text) << c.code;
}

TEST(EnglishTexts, ModbusFrames) {
    EnglishRun english;
    // A read reply carries a byte count but no register number, so the decoder takes the start
    // from this context: 2A 03 02 00 07 becomes "20 Address = 7". Write replies hold their own
    // numbers: 00 14 00 06 is read as registers 20-25 whatever the context says.
    TraceContext probe;
    probe.function = 3;
    probe.startRegister = 20;
    probe.count = 1;
    const struct {
        TraceDirection direction;
        // The bare Bytes rows are frames cut short. 01 03 04 00 01 announces four data bytes, so a
        // whole frame would have 3 + 4 + 2 = 9 bytes, and these five are reported as incomplete.
        Bytes bytes;
        std::string_view text;
    } cases[] = {
        {TraceDirection::Sent, WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x1A}),
         "address 1, function 3 (read holding registers): registers 0-25 (26), CRC good"},
        {TraceDirection::Sent, SpoiltCrc({0x01, 0x04, 0x00, 0x14, 0x00, 0x01}),
         "address 1, function 4 (read input registers): register 20, CRC bad (CF71, expected CE71)"},
        {TraceDirection::Sent, WithCrc({0x01, 0x06, 0x00, 0x18, 0x00, 0x02}),
         "address 1, function 6 (write register): 24 Parity = 2 (Odd), CRC good"},
        {TraceDirection::Sent, WithCrc({0x01, 0x10, 0x00, 0x03, 0x00, 0x02, 0x04, 0x00, 0x19, 0x00, 0xF1}),
         "address 1, function 16 (write registers) registers 3-4 (2): 3 Watchdog = 0x0019 (Off, 2.5 s); "
         "4 Watchdog reset = 241 (On), CRC good"},
        {TraceDirection::Sent, WithCrc({0x01, 0x05, 0x00, 0x00, 0xFF, 0x00}),
         "address 1, function 5 (function not used by the modules), CRC good"},
        {TraceDirection::Received, WithCrc({0x2A, 0x03, 0x02, 0x00, 0x07}),
         "address 42, function 3, 1 reg.: 20 Address = 7, CRC good"},
        {TraceDirection::Received, WithCrc({0x01, 0x10, 0x00, 0x14, 0x00, 0x06}),
         "address 1, function 16, written registers 20-25 (6), CRC good"},
        {TraceDirection::Received, WithCrc({0x01, 0x06, 0x00, 0x15, 0x00, 0x07}),
         "address 1, function 6, written 21 Baud rate = 7 (115200), CRC good"},
        {TraceDirection::Received, WithCrc({0x01, 0x83, 0x02}),
         "address 1, function 131, exception 02: The data address given in the request is not available, CRC "
         "good"},
        {TraceDirection::Received, WithCrc({0x01, 0x83, 0x04}),
         "address 1, function 131, exception 04: Unrecoverable device failure, CRC good"},
        {TraceDirection::Received, SpoiltCrc({0x01, 0x90, 0x09}),
         "address 1, function 144, exception 09: exception code not used by the modules, CRC bad (078C, "
         "expected "
         "068C)"},
        {TraceDirection::Received, Bytes{0x01, 0x83, 0x02, 0x00},
         "address 1, function 131 (exception), incomplete "
         "frame (4 bytes)"},
        {TraceDirection::Received, Bytes{0x01, 0x03, 0x04, 0x00, 0x01},
         "address 1, function 3, incomplete frame "
         "(5 bytes)"},
        {TraceDirection::Received, {}, "no reply"},
        {TraceDirection::Sent, {}, "empty frame"},
    };
    for (const auto& c : cases) {
        // For an empty row data() may be null and the size is 0; the direction then decides
        // between "no reply" and "empty frame".
        const std::string text =
            DescribeModbusFrame(c.direction, probe, c.bytes.data(), c.bytes.size(), &RegisterValueText);
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(HasCyrillic(text)) << text;
    }
    // A reply longer than the list shows says how many registers it left out.
    Bytes many = {0x01, 0x03, 80};
    // The data must fill the 80 bytes announced in the header, or the frame would count as
    // incomplete. They make 40 registers, the count in the context below.
    many.resize(many.size() + 80, 0);
    TraceContext block;
    block.function = 3;
    block.startRegister = 100;
    block.count = 40;
    const Bytes manyFrame = WithCrc(many);
    const std::string text = DescribeModbusFrame(TraceDirection::Received, block, manyFrame.data(),
                                                 manyFrame.size(), &RegisterValueText);
    // The list stops after 32 registers: 100 to 131 are written out and the other 40 - 32 = 8 are
    // counted. The CRC verdict still follows.
    EXPECT_NE(text.find("; 131 = 0; ... 8 more, CRC good"), std::string::npos) << text;
}

TEST(EnglishTexts, DconLines) {
    EnglishRun english;
    TraceContext plain;
    TraceContext summed;
    // With this flag the end of a line before CR is read as "C0" and two checksum digits. In
    // $01HC041 the characters $01HC0 add up to 0x140, whose low byte is 40, so 41 is bad and the
    // command is shown as $01H.
    summed.dconChecksum = true;
    const struct {
        TraceDirection direction;
        // Rows refer to plain and summed instead of copying them, so both must outlive the table.
        const TraceContext& context;
        // Bytes behind the carriage return are counted, not shown: 0x00 0xFF gives "2 more bytes
        // after CR".
        Bytes bytes;
        std::string_view text;
    } cases[] = {
        {TraceDirection::Sent, plain, Line("$2AC\r"), "command $2AC (poll the module)"},
        {TraceDirection::Sent, plain, Line("$01H\r"), "command $01H (read the DCON checksum setting)"},
        {TraceDirection::Sent, plain, Line("$01H0\r"), "command $01H0 (DCON checksum := Off)"},
        {TraceDirection::Sent, plain, Line("$01H1\r"), "command $01H1 (DCON checksum := On)"},
        {TraceDirection::Sent, plain, Line("$01P0\r"), "command $01P0 (switch the module to Modbus)"},
        {TraceDirection::Sent, summed, Line("$01HC041\r"),
         "command $01H (read the DCON checksum setting), checksum bad (expected 40)"},
        {TraceDirection::Received, summed, Line("!2A\r"), "reply !2A, no checksum"},
        {TraceDirection::Received, plain, Line("?01\r"), "reply ?01 (the module cannot execute the command)"},
        {TraceDirection::Received, plain, Line("!01"), "reply !01, no CR: the line is not complete"},
        {TraceDirection::Received, plain, Bytes{'!', '0', '1', '\r', 0x00, 0xFF},
         "reply !01, 2 more bytes after CR"},
        {TraceDirection::Received, plain, {}, "no reply"},
        {TraceDirection::Sent, plain, {}, "empty line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeDconFrame(c.direction, c.context, c.bytes.data(), c.bytes.size()), c.text);
}

}  // namespace
