/*
 * Checks the translation between a parameter record and the 16-bit registers of a module, in both
 * directions. EncodeBlockA and EncodeBlockB turn a record into the seven registers from 0 and the
 * six from 20, and DecodeParameterBlock turns a 26-register block back into grid items.
 * ApplyShownValues then moves such items into a record, subject to the module type they were laid
 * out for. The small code, speed and timeout helpers are tested first, because the blocks are
 * built from the same numbers. A code means the same in both directions, which the round-trip test
 * confirms for the values it uses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/RegisterMap.h"
#include "protocol/CModbusCom.h"

namespace {

// A factory record with just the module type changed, so differences between types come from the
// encoder or decoder and not from the data.
ModuleParamRecord OfType(int type) {
    ModuleParamRecord r;
    r.at(field::moduleType) = std::int32_t{type};
    return r;
}

TEST(OptionCodes, TextsToCodes) {
    EXPECT_EQ(StopBitsCode("1"), 0);
    EXPECT_EQ(StopBitsCode("1.5"), 1);
    EXPECT_EQ(StopBitsCode("2"), 2);
    // Unknown text gives code 0, the same as the first option. The result alone therefore does not
    // tell "3" from "1", and callers that care have to check the text beforehand.
    EXPECT_EQ(StopBitsCode("3"), 0);
    EXPECT_EQ(ParityCode("Отсутствует"), 0);
    EXPECT_EQ(ParityCode("Четность"), 1);
    EXPECT_EQ(ParityCode("Нечетность"), 2);
    EXPECT_EQ(ParityCode("четность"), 0);  // case-sensitive
    EXPECT_EQ(ProtocolCode("DCON"), 1);
    EXPECT_EQ(ProtocolCode("dcon"), 0);
    EXPECT_EQ(OnOffCode("Включен"), 1);
    EXPECT_EQ(OnOffCode("Отключен"), 0);
    EXPECT_EQ(OnOffCode(""), 0);
}

// The reverse direction also falls back to the first option, but reports it through the flag. Both
// ends are tried: 7 lies past the three parities and -1 lies below the table, where an unchecked
// index would read outside it.
TEST(OptionCodes, CodesOutsideTheTableGiveTheFirstOption) {
    bool out = false;
    EXPECT_EQ(OptionText(opt::kParities, 2, &out), "Нечетность");
    EXPECT_FALSE(out);
    EXPECT_EQ(OptionText(opt::kParities, 7, &out), "Отсутствует");
    EXPECT_TRUE(out);
    EXPECT_EQ(OptionText(opt::kOnOff, -1, &out), "Отключен");
    EXPECT_TRUE(out);
}

TEST(SpeedText, ParsingRules) {
    // Leading blanks are skipped and digits are read up to the first other character, so "9600bps"
    // gives index 3, while "96 00" reads as 96, which is no known rate. What is not found becomes
    // index 7, the place of 115200. The last row is 2^32 + 1200: arithmetic that wrapped at 32
    // bits would take it for 1200 and return 0.
    const struct {
        const char* text;
        int index;
        // A sign is read as opening the port reads it: "+9600" opens at 9600 and writes 9600's index.
    } cases[] = {{"1200", 0},      {"2400", 1},     {"4800", 2},
                 {"9600", 3},      {"19200", 4},    {"38400", 5},
                 {"57600", 6},     {"115200", 7},   {"230400", 8},
                 {"0", 7},         {"", 7},         {"9601", 7},
                 {"  9600", 3},    {"\t2400", 1},   {"9600bps", 3},
                 {"96 00", 7},     {"+9600", 3},    {"-1200", 7},
                 {"abc", 7},       {"00001200", 0}, {"99999999999999999999", 7},
                 {"4294968496", 7}};
    for (const auto& c : cases) EXPECT_EQ(SpeedIndexOfText(c.text), c.index) << '"' << c.text << '"';
    EXPECT_EQ(SpeedIndexOfValue(std::int32_t{57600}), 6);
    EXPECT_EQ(SpeedIndexOfValue(std::int32_t{57601}), 7);
    EXPECT_EQ(FindSpeedIndex(57600), 6);
    // FindSpeedIndex is the lookup that admits failure with -1. The text and value versions
    // replace a miss with 7, so they cannot be used to test whether a rate is supported.
    EXPECT_EQ(FindSpeedIndex(57601), -1);
    EXPECT_EQ(SpeedTextOfIndex(0), "1200");
    EXPECT_EQ(SpeedTextOfIndex(8), "230400");
    // Index 9 is one past the last rate. Both bad indexes give the text of index 7, matching the
    // fallback in the other direction.
    EXPECT_EQ(SpeedTextOfIndex(9), "115200");
    EXPECT_EQ(SpeedTextOfIndex(-1), "115200");
}

TEST(WatchdogTimeout, TenthsSaturateInsteadOfWrapping) {
    // Tenths are cut, not rounded: 12.34 s gives 123 and 0.05 s gives 0. The result has to fit one
    // byte, so 25.9 s, which would be 259, stops at 255, and negative times stop at 0.
    const struct {
        float seconds;
        int tenths;
    } cases[] = {{10.0f, 100}, {2.5f, 25}, {25.0f, 250}, {25.5f, 255}, {25.9f, 255}, {30.0f, 255},
                 {0.0f, 0},    {0.05f, 0}, {-1.0f, 0},   {1e30f, 255}, {0.1f, 1},    {12.34f, 123}};
    for (const auto& c : cases) EXPECT_EQ(WatchdogTimeoutTenths(c.seconds), c.tenths) << c.seconds;
    // Converting NaN or an infinity to an integer is undefined in C++, so these need handling
    // before the cast. NaN becomes 0, and the infinities go to the nearest limit.
    EXPECT_EQ(WatchdogTimeoutTenths(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(WatchdogTimeoutTenths(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(WatchdogTimeoutTenths(-std::numeric_limits<float>::infinity()), 0);
}

TEST(BlockA, FactoryValuesOfEveryType) {
    using A = std::array<std::uint16_t, 7>;
    // Watchdog off with 10.0 s: 0x0064; reset on: 241; filters 1 and 15 only where inputs exist.
    const struct {
        int type;
        A regs;
    } cases[] = {{0, {0, 1, 15, 0x64, 241, 0, 0}},  {1, {0, 1, 15, 0x64, 241, 0, 0}},
                 {10, {0, 1, 15, 0x64, 241, 0, 0}}, {11, {0, 1, 15, 0x64, 241, 0, 0}},
                 {20, {0, 0, 0, 0x64, 241, 0, 0}},  {21, {0, 0, 0, 0x64, 241, 0, 0}},
                 {100, {0, 0, 0, 0x64, 241, 0, 0}}};
    for (const auto& c : cases) EXPECT_EQ(EncodeBlockA(OfType(c.type)), c.regs) << c.type;
}

// Register 3 packs two settings: the low byte is the timeout in tenths and bit 8 is the switch.
// With the watchdog on, 10 s is 0x0100 + 100 = 0x0164 and 25 s is 0x0100 + 250 = 0x01FA. A timeout
// above one byte would spill into the switch bit.
TEST(BlockA, WatchdogRegister) {
    ModuleParamRecord r = OfType(0);
    r.at(field::watchdog) = std::string("Включен");
    EXPECT_EQ(EncodeBlockA(r)[3], 0x0164);
    r.at(field::watchdogTimeout) = 25.0f;
    EXPECT_EQ(EncodeBlockA(r)[3], 0x01FA);
    r.at(field::watchdogTimeout) = 25.9f;  // would have wrapped to 3 (0.3 s)
    EXPECT_EQ(EncodeBlockA(r)[3], 0x01FF);
    // The lower-case text is not the option, so it counts as off and clears bit 8. The low byte
    // keeps 0xFF, which shows that the timeout is sent even while the watchdog is off.
    r.at(field::watchdog) = std::string("включен");
    r.at(field::watchdogReset) = std::string("Отключен");
    EXPECT_EQ(EncodeBlockA(r)[3], 0x00FF);
    EXPECT_EQ(EncodeBlockA(r)[4], 0);
}

TEST(BlockA, OutputsOnlyWhereTheTypeHasThem) {
    // Both families of output fields are filled in for every type here, so an encoder that picked
    // the wrong family, or merged the two, would produce extra bits.
    for (int type : {0, 1, 10, 11, 20, 21}) {
        ModuleParamRecord r = OfType(type);
        r.at(field::filterZero) = std::int32_t{0x12345};  // low 16 bits go out
        r.at(field::filterOne) = std::int32_t{200};
        r.at(field::out1PowerOn) = std::string("Включен");
        r.at(field::out2Safe) = std::string("Включен");
        // Output n goes to bit n: outputs 0, 3 and 15 give 1 + 8 + 0x8000 = 0x8009, and safe
        // outputs 1 and 14 give 2 + 0x4000 = 0x4002.
        for (int n : {0, 3, 15}) r.at(field::powerOn(n)) = std::string("Включен");
        for (int n : {1, 14}) r.at(field::safe(n)) = std::string("Включен");
        r.at(field::powerOn(7)) = std::string("on");  // not an option: 0
        const auto reg = EncodeBlockA(r);
        EXPECT_EQ(reg[0], 0) << type;
        // Holds for the six types in this loop. It is not a general rule, since a negative code
        // would pass it too.
        const bool inputs = type < 20;
        EXPECT_EQ(reg[1], inputs ? 0x2345 : 0) << type;
        EXPECT_EQ(reg[2], inputs ? 200 : 0) << type;
        // Three cases: types 0 and 1 use the two named outputs, 20 and 21 use the sixteen numbered
        // ones, and 10 and 11 have no outputs and must send 0 whatever the record holds.
        const std::uint16_t powerOn = type < 10 ? 0x0001 : type >= 20 ? 0x8009 : 0;
        const std::uint16_t safe = type < 10 ? 0x0002 : type >= 20 ? 0x4002 : 0;
        // Note the crossed order: safe values are in register 5 and power-on values in register 6.
        EXPECT_EQ(reg[6], powerOn) << type;
        EXPECT_EQ(reg[5], safe) << type;
    }
}

// Block B is, in order, address, speed index, protocol, a zero, parity and stop bits. The DCON
// checksum has no place among the six registers and is returned beside them as a bool, so a caller
// that sends only the array would lose it.
TEST(BlockB, Encoding) {
    ModuleParamRecord r;
    EXPECT_EQ(EncodeBlockB(r).registers, (std::array<std::uint16_t, 6>{1, 7, 0, 0, 0, 0}));
    EXPECT_FALSE(EncodeBlockB(r).dconChecksumOn);
    // The address is cut to its low 16 bits, so 0x10005 goes out as 5.
    r.at(field::address) = std::int32_t{0x10005};
    r.at(field::speed) = std::string("2400");
    r.at(field::protocol) = std::string("DCON");
    r.at(field::parity) = std::string("Нечетность");
    r.at(field::stopBits) = std::string("2");
    r.at(field::dconChecksum) = std::string("Включен");
    BlockB b = EncodeBlockB(r);
    EXPECT_EQ(b.registers, (std::array<std::uint16_t, 6>{5, 1, 1, 0, 2, 2}));
    EXPECT_TRUE(b.dconChecksumOn);
    // Parity and stop bits were both 2 above, and here both are 1. These values do not tell the
    // two registers apart; the decoding tests, which use different codes, do.
    r.at(field::stopBits) = std::string("1.5");
    r.at(field::parity) = std::string("Четность");
    r.at(field::speed) = std::int32_t{230400};  // the search stores it as text, but a number works too
    b = EncodeBlockB(r);
    EXPECT_EQ(b.registers[1], 8);
    EXPECT_EQ(b.registers[4], 1);
    EXPECT_EQ(b.registers[5], 1);
    // The first text has index 7 of its own and the other three fall back to it, so the register
    // alone does not reveal an unusable speed.
    for (const char* speed : {"115200", "0", "", "9601"}) {
        r.at(field::speed) = std::string(speed);
        EXPECT_EQ(EncodeBlockB(r).registers[1], 7) << speed;
    }
}

// A sample block for the decoder, with block A at 0 to 6 and block B at 20 to 25. Register 20
// stays 0 because the decoder takes the address as an argument. Register 5 has bits 1 and 15 set
// and register 6 has bit 0, which lets the tests tell safe from power-on values.
std::array<std::uint16_t, 26> Block() {
    std::array<std::uint16_t, 26> reg{};
    reg[1] = 3;
    reg[2] = 40;
    reg[3] = 0x0119;  // on, 2.5 s
    reg[5] = 0x8002;
    reg[6] = 0x0001;
    reg[21] = 3;
    reg[22] = 1;
    reg[24] = 2;
    reg[25] = 1;
    return reg;
}

// Looks an item up by position, with null if it is absent. The pointer refers into the vector
// passed in, so that vector must outlive it; a temporary would leave it dangling.
const DecodedItem* Find(const std::vector<DecodedItem>& items, GridPos p) {
    for (const auto& i : items) {
        if (i.pos == p) return &i;
    }
    return nullptr;
}

TEST(DecodeParameterBlock, CommonItemsInFillOrder) {
    const auto reg = Block();
    // The address 17 and the checksum flag come in as arguments because the 26 registers do not
    // supply them. Type 100 has no layout of its own, yet the eight common items are still
    // decoded.
    const auto items = DecodeParameterBlock(reg.data(), 17, 100, true);
    ASSERT_EQ(items.size(), 8u);
    // This list differs from the factory defaults order: it includes the checksum at {0, 5} and
    // leaves out {1, 2}, the watchdog reset.
    const GridPos order[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}, {1, 1}};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(items[i].pos, order[i]) << i;
    EXPECT_EQ(items[0].value, ParamValue(std::int32_t{17}));
    EXPECT_EQ(items[1].value, ParamValue(std::string("9600")));
    EXPECT_EQ(items[2].value, ParamValue(std::string("Нечетность")));
    EXPECT_EQ(items[3].value, ParamValue(std::string("1.5")));
    EXPECT_EQ(items[4].value, ParamValue(std::string("DCON")));
    EXPECT_EQ(items[5].value, ParamValue(std::string("Включен")));
    EXPECT_EQ(items[6].value, ParamValue(std::string("Включен")));
    EXPECT_EQ(items[7].value, ParamValue(2.5f));
    for (const auto& i : items) {
        EXPECT_FALSE(i.codeOutOfTable);
        // Position and field are stated separately in a decoded item, so they must agree with the
        // grid. Otherwise a value could be shown in one row and saved as another setting.
        EXPECT_EQ(GridItemAt(100, i.pos)->field, i.field);
    }
}

TEST(DecodeParameterBlock, IoItemsByType) {
    const auto reg = Block();
    for (int type : {0, 1}) {
        const auto items = DecodeParameterBlock(reg.data(), 1, type, false);
        // Eight common items plus two filters and four output settings.
        ASSERT_EQ(items.size(), 8u + 6u);
        EXPECT_EQ(Find(items, {2, 0})->value, ParamValue(std::int32_t{3}));
        EXPECT_EQ(Find(items, {2, 1})->value, ParamValue(std::int32_t{40}));
        EXPECT_EQ(Find(items, {3, 0})->value, ParamValue(std::string("Включен")));   // reg 6 bit 0
        EXPECT_EQ(Find(items, {3, 1})->value, ParamValue(std::string("Отключен")));  // reg 6 bit 1
        EXPECT_EQ(Find(items, {3, 2})->value, ParamValue(std::string("Отключен")));  // reg 5 bit 0
        EXPECT_EQ(Find(items, {3, 3})->value, ParamValue(std::string("Включен")));   // reg 5 bit 1
    }
    const auto input = DecodeParameterBlock(reg.data(), 1, 11, false);
    ASSERT_EQ(input.size(), 10u);
    EXPECT_EQ(input.back().pos, (GridPos{2, 1}));
    const auto output = DecodeParameterBlock(reg.data(), 1, 20, false);
    // Eight common items plus 32 outputs, with all power-on items before the safe ones. Index 8 is
    // thus power-on output 0 and index 8 + 16 = 24 is safe output 0, unlike the interleaved
    // factory defaults order.
    ASSERT_EQ(output.size(), 8u + 32u);
    EXPECT_EQ(output[8].pos, (GridPos{2, 0}));
    EXPECT_EQ(output[8].value, ParamValue(std::string("Включен")));
    EXPECT_EQ(output[9].value, ParamValue(std::string("Отключен")));
    EXPECT_EQ(output[24].pos, (GridPos{3, 0}));
    EXPECT_EQ(Find(output, {3, 1})->value, ParamValue(std::string("Включен")));
    EXPECT_EQ(Find(output, {3, 15})->value, ParamValue(std::string("Включен")));
    EXPECT_EQ(Find(output, {3, 14})->value, ParamValue(std::string("Отключен")));
    // One type from each family is enough to compare every kind of I/O item with its layout.
    for (int type : {0, 11, 21}) {
        for (const auto& i : DecodeParameterBlock(reg.data(), 1, type, false)) {
            ASSERT_NE(GridItemAt(type, i.pos), nullptr);
            EXPECT_EQ(GridItemAt(type, i.pos)->field, i.field);
        }
    }
}

TEST(DecodeParameterBlock, CodesOutsideTheirTables) {
    std::array<std::uint16_t, 26> reg{};
    // The high byte 7 is neither off nor on, so the switch reads as off and is flagged. The low
    // byte 0xFF is still a good timeout of 25.5 s.
    reg[3] = 0x07FF;
    // Each code here lies past its table: speed ends at 8, protocol at 1, parity and stop bits at
    // 2. The decoder still delivers usable values and marks them, so a screen can be filled and
    // the doubt reported.
    reg[21] = 9;
    reg[22] = 2;
    reg[24] = 7;
    reg[25] = 3;
    const auto items = DecodeParameterBlock(reg.data(), 1, 0, false);
    EXPECT_EQ(Find(items, {0, 1})->value, ParamValue(std::string("115200")));
    EXPECT_EQ(Find(items, {0, 2})->value, ParamValue(std::string("Отсутствует")));
    EXPECT_EQ(Find(items, {0, 3})->value, ParamValue(std::string("1")));
    EXPECT_EQ(Find(items, {0, 4})->value, ParamValue(std::string("Modbus RTU")));
    EXPECT_EQ(Find(items, {1, 0})->value, ParamValue(std::string("Отключен")));
    EXPECT_EQ(Find(items, {1, 1})->value, ParamValue(25.5f));
    for (GridPos p : {GridPos{0, 1}, GridPos{0, 2}, GridPos{0, 3}, GridPos{0, 4}, GridPos{1, 0}}) {
        EXPECT_TRUE(Find(items, p)->codeOutOfTable) << p.group << '.' << p.item;
    }
    // All 256 values of the timeout byte are meaningful, so there is no table for it to fall
    // outside of.
    EXPECT_FALSE(Find(items, {1, 1})->codeOutOfTable);
}

// What Write sends reads back as the same record values (item 1.2 has no register).
TEST(DecodeParameterBlock, RoundTripThroughTheEncoders) {
    for (int type : {0, 1, 10, 11, 20, 21}) {
        ModuleParamRecord r = OfType(type);
        r.at(field::address) = std::int32_t{200};
        r.at(field::speed) = std::string("38400");
        r.at(field::parity) = std::string("Четность");
        r.at(field::stopBits) = std::string("2");
        r.at(field::protocol) = std::string("DCON");
        r.at(field::dconChecksum) = std::string("Включен");
        r.at(field::watchdog) = std::string("Включен");
        // Whole tenths that a float holds exactly: 12.5 becomes 125 and returns as 12.5. A value
        // such as 12.34 would come back as 12.3 and fail the exact comparison.
        r.at(field::watchdogTimeout) = 12.5f;
        r.at(field::filterZero) = std::int32_t{255};
        r.at(field::filterOne) = std::int32_t{0};
        r.at(field::out2PowerOn) = std::string("Включен");
        r.at(field::out1Safe) = std::string("Включен");
        // Power-on uses steps of three from 0 and safe uses steps of four from 1. The bit patterns
        // differ, so swapping registers 5 and 6 would be noticed.
        for (int n = 0; n < 16; n += 3) r.at(field::powerOn(n)) = std::string("Включен");
        for (int n = 1; n < 16; n += 4) r.at(field::safe(n)) = std::string("Включен");
        std::array<std::uint16_t, 26> reg{};
        const auto a = EncodeBlockA(r);
        const BlockB b = EncodeBlockB(r);
        std::copy(a.begin(), a.end(), reg.begin());
        // Block B starts at register 20. Registers 7 to 19 stay zero, since neither encoder
        // produces them.
        std::copy(b.registers.begin(), b.registers.end(), reg.begin() + 20);
        // The loop covers what was decoded for this type. Fields the type does not have, such as
        // numbered outputs on type 0, are set in the record but not compared.
        for (const auto& item : DecodeParameterBlock(reg.data(), reg[20], type, b.dconChecksumOn)) {
            EXPECT_EQ(item.value, r.at(item.field)) << type << ' ' << FieldName(item.field);
        }
    }
}

// A read's items and the grid's items reach the record by one rule: the common groups always,
// the I/O groups only from values laid out for the record's own type, and nothing at all when
// the record's type has a layout the values were not laid out for.
TEST(ShownValues, GoIntoTheRecordByTheLayoutTheyWereShownIn) {
    // Lists the names of the fields that differ, in AllFields order. The expected lists must
    // follow that order too, since vectors are compared element by element.
    const auto changedFields = [](const ModuleParamRecord& before, const ModuleParamRecord& after) {
        std::vector<std::string> names;
        for (const FieldRef f : AllFields())
            if (before.at(f) != after.at(f)) names.push_back(FieldName(f));
        return names;
    };
    // A block whose every decoded value differs from the factory values.
    std::array<std::uint16_t, 26> reg{};
    reg[1] = 9;
    reg[2] = 8;
    reg[3] = 0x0105;
    reg[5] = 0x0003;
    reg[6] = 0x0003;
    reg[21] = 3;
    reg[22] = 1;
    reg[24] = 2;
    reg[25] = 2;
    const std::vector<std::string> common = {"speed",    "parity",       "stopBits", "address",
                                             "protocol", "dconChecksum", "watchdog", "watchdogTimeout"};
    std::vector<std::string> mixed = common;
    for (const char* f : {"filterZero", "filterOne", "out1PowerOn", "out2PowerOn", "out1Safe", "out2Safe"})
        mixed.push_back(f);
    struct Case {
        int recordType;
        int shownType;
        bool applied;
        std::vector<std::string> changed;
    };
    // In the row {100, 0} the decoder produces fourteen items, but just the eight common ones
    // reach the record. The refused rows expect an empty list, so even the address must stay as it
    // was.
    const Case cases[] = {
        {0, 0, true, mixed},     // a read for the record's type, or its own grid
        {0, 20, false, {}},      // a grid of another type: the record's I/O fields would go stale
        {0, -1, false, {}},      // no grid at all
        {100, 0, true, common},  // a type without a layout takes only the groups every type has
        {100, 100, true, common},
    };
    for (const Case& c : cases) {
        // Adds the two types to any failure inside this pass, since the assertions below do not
        // print them all.
        SCOPED_TRACE(testing::Message() << "record " << c.recordType << ", shown " << c.shownType);
        const ModuleParamRecord before = OfType(c.recordType);
        ModuleParamRecord after = before;
        const auto values = DecodeParameterBlock(reg.data(), 7, c.shownType, true);
        EXPECT_EQ(ApplyShownValues(after, values, c.shownType), c.applied);
        // The module type appears in none of the expected lists, so applying shown values must not
        // turn the record into another type.
        EXPECT_EQ(changedFields(before, after), c.changed);
        // Checks the values as well as the fact of a change: 7 is the address passed to the
        // decoder, and "9600" is the text for speed index 3.
        if (c.applied) {
            EXPECT_EQ(after.integer(field::address), 7);
            EXPECT_EQ(after.text(field::speed), "9600");
        }
    }
}

}  // namespace
