/*
 * Pins down the byte layout of a module parameter file and the rules for reading one back.
 * Expected bytes are put together with FileBytes, apart from the serializer, and compared with
 * what SerializeRecord gives; the reading tests feed good, cut and damaged bytes to
 * DeserializeRecord and look at the record, the error text and the notices. The module type, last
 * of the common fields, decides what follows it, and FieldsInFile repeats that rule so the round
 * trip can tell carried fields from untouched ones. A refused file must leave the target record as
 * it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "file/ParamFile.h"
#include "file_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything but the type stays at the value a new record starts with, so the expected bytes
// differ from the factory ones only where a test sets something. A field can hold an integer, a
// float or a string, and the type of the assigned value picks which.
ModuleParamRecord OfType(int type) {
    ModuleParamRecord r;
    r.at(field::moduleType) = std::int32_t{type};
    return r;
}

// Records hold narrow strings while the expected file text is written as u"" literals, so the same
// word appears in both forms and the two must be kept in step.
const std::string kOn = "Включен";

TEST(SerializeRecord, TypeElevenIsTheCommonFieldsAndTwoIntegers) {
    ModuleParamRecord r = OfType(11);
    r.at(field::filterZero) = std::int32_t{5};
    r.at(field::filterOne) = std::int32_t{200};
    r.at(field::out1PowerOn) = kOn;  // not part of a type-11 file
    // The expected bytes end after the second integer, so the output state set above would show up
    // as extra length if it were written.
    const Bytes expected = FileBytes().factoryCommon(11).i32(5).i32(200).bytes;
    EXPECT_EQ(SerializeRecord(r), expected);
}

TEST(SerializeRecord, CommonFieldsByteForByte) {
    ModuleParamRecord r = OfType(100);
    r.at(field::address) = std::int32_t{255};
    r.at(field::speed) = std::int32_t{9600};  // held as a number, stored as text
    r.at(field::parity) = std::string("Нечетность");
    r.at(field::stopBits) = std::string("1.5");
    r.at(field::protocol) = std::string("DCON");
    r.at(field::dconChecksum) = kOn;
    r.at(field::watchdog) = kOn;
    r.at(field::watchdogTimeout) = 2.5f;  // 0x40200000
    r.at(field::watchdogReset) = std::string("Отключен");
    // The module type closes the common block, and type 100 adds nothing after it. The float is
    // listed lowest byte first: 0x40200000 becomes 00 00 20 40.
    const Bytes expected = FileBytes()
                               .common(255, u"9600", u"Нечетность", u"1.5", u"DCON", u"Включен", u"Включен",
                                       {0x00, 0x00, 0x20, 0x40}, u"Отключен", 100)
                               .bytes;
    EXPECT_EQ(SerializeRecord(r), expected);
}

// The untouched filters must come out as their factory values, 1 and 15. The states then read off,
// on, on, off; swapping the two outputs, or the power-on pair with the safe pair, would give on,
// off, off, on.
TEST(SerializeRecord, MixedTypeStoresFiltersThenTheFourOutputStates) {
    ModuleParamRecord r = OfType(1);
    r.at(field::out2PowerOn) = kOn;
    r.at(field::out1Safe) = kOn;
    const Bytes expected = FileBytes()
                               .factoryCommon(1)
                               .i32(1)
                               .i32(15)
                               .text(u"Отключен")
                               .text(u"Включен")
                               .text(u"Включен")
                               .text(u"Отключен")
                               .bytes;
    EXPECT_EQ(SerializeRecord(r), expected);
}

// The two fields switched on are the first and the last of the 32 texts, which fixes both ends of
// the type's part.
TEST(SerializeRecord, TypeTwentyOneHoldsPowerOnStatesThenSafeStates) {
    ModuleParamRecord r = OfType(21);
    r.at(field::powerOn(0)) = kOn;
    r.at(field::safe(15)) = kOn;
    r.at(field::filterZero) = std::int32_t{9};  // not part of a type-21 file
    FileBytes f;
    f.factoryCommon(21);
    for (int n = 0; n < 16; ++n) f.text(n == 0 ? u"Включен" : u"Отключен");
    for (int n = 0; n < 16; ++n) f.text(n == 15 ? u"Включен" : u"Отключен");
    EXPECT_EQ(SerializeRecord(r), f.bytes);
}

// Every field set away from its factory value, so a field read into the wrong place shows.
ModuleParamRecord Distinct(int type) {
    ModuleParamRecord r = OfType(type);
    r.at(field::address) = std::int32_t{77};
    r.at(field::speed) = std::string("57600");
    r.at(field::parity) = std::string("Четность");
    r.at(field::stopBits) = std::string("2");
    r.at(field::protocol) = std::string("DCON");
    r.at(field::dconChecksum) = kOn;
    r.at(field::watchdog) = kOn;
    r.at(field::watchdogTimeout) = 25.5f;
    r.at(field::watchdogReset) = std::string("Отключен");
    r.at(field::filterZero) = std::int32_t{0};
    r.at(field::filterOne) = std::int32_t{255};
    r.at(field::out1PowerOn) = kOn;
    r.at(field::out2Safe) = kOn;
    // The patterns differ between the groups: power-on is set at 0, 2, 4 up to 14, safe at 1, 4,
    // 7, 10 and 13. Reading one group into the other's place therefore changes the record.
    for (int n = 0; n < 16; n += 2) r.at(field::powerOn(n)) = kOn;
    for (int n = 1; n < 16; n += 3) r.at(field::safe(n)) = kOn;
    return r;
}

// A second statement of the type rule, kept apart from the serializer so the two can disagree. The
// order does not matter, as the list is only searched. A type that matches no branch, such as 100,
// 2 or -1, has the common fields alone; a new type with a part of its own needs a branch here.
std::vector<FieldRef> FieldsInFile(int type) {
    std::vector<FieldRef> f = {field::address,   field::speed,           field::parity,
                               field::stopBits,  field::protocol,        field::dconChecksum,
                               field::watchdog,  field::watchdogTimeout, field::watchdogReset,
                               field::moduleType};
    if (type == 0 || type == 1 || type == 10 || type == 11)
        f.insert(f.end(), {field::filterZero, field::filterOne});
    if (type == 0 || type == 1)
        f.insert(f.end(), {field::out1PowerOn, field::out2PowerOn, field::out1Safe, field::out2Safe});
    if (type == 20 || type == 21) {
        for (int n = 0; n < 16; ++n) f.push_back(field::powerOn(n));
        for (int n = 0; n < 16; ++n) f.push_back(field::safe(n));
    }
    return f;
}

TEST(DeserializeRecord, RoundTripEveryTypeAndUnknownTypes) {
    for (int type : {0, 1, 10, 11, 20, 21, 100, 2, -1}) {
        const ModuleParamRecord saved = Distinct(type);
        const Bytes bytes = SerializeRecord(saved);
        // The record the file is read into keeps every field the file does not carry.
        ModuleParamRecord target;
        // These values differ from what Distinct saves, so both outcomes can be seen. With type 0
        // filterZero must turn from 42 to 0; with type 100 it must stay 42. The data bits are in
        // no type's list and so must survive every read.
        target.at(field::dataBits) = std::string("7");
        target.at(field::filterZero) = std::int32_t{42};
        target.at(field::out2PowerOn) = kOn;
        target.at(field::safe(0)) = kOn;
        const ModuleParamRecord before = target;
        std::string error;
        ASSERT_TRUE(DeserializeRecord(bytes.data(), bytes.size(), target, error)) << type << ' ' << error;
        EXPECT_TRUE(error.empty());
        const auto inFile = FieldsInFile(type);
        for (FieldRef f : AllFields()) {
            const bool carried = std::find(inFile.begin(), inFile.end(), f) != inFile.end();
            EXPECT_EQ(target.at(f), carried ? saved.at(f) : before.at(f)) << type << ' ' << FieldName(f);
        }
        // Writing the target again gives the same bytes although its uncarried fields differ from
        // the saved record's, so those fields have no influence on the file.
        EXPECT_EQ(SerializeRecord(target), bytes) << type;
    }
}

TEST(DeserializeRecord, TrailingBytesAreIgnored) {
    FileBytes f;
    // A type-10 file is complete after its two integers; the six bytes behind them must neither
    // fail the read nor reach a field.
    f.factoryCommon(10).i32(3).i32(4).raw({0xDE, 0xAD, 0xFF, 0xFF, 0xFF, 0x00});
    ModuleParamRecord r;
    std::string error;
    ASSERT_TRUE(DeserializeRecord(f.bytes.data(), f.bytes.size(), r, error)) << error;
    EXPECT_EQ(r.integer(field::filterZero), 3);
    EXPECT_EQ(r.integer(field::filterOne), 4);
}

// Each text shows its own form, so one file may mix them. Here a single-byte text is a length byte
// and then that many characters, as 0x08 before the eight letters of the parity, while the texts
// added through text() are UTF-16. The values must come back in the record's own encoding either
// way.
TEST(DeserializeRecord, SingleByteTextsAreWindows1251) {
    FileBytes f;
    f.i32(9).text(u"4800");
    f.raw({0x08, 0xD7, 0xE5, 0xF2, 0xED, 0xEE, 0xF1, 0xF2, 0xFC});  // "Четность"
    f.raw({0x03, '1', '.', '5'});
    f.raw({0x04, 'D', 'C', 'O', 'N'});
    f.text(u"Отключен").raw({0x07, 0xC2, 0xEA, 0xEB, 0xFE, 0xF7, 0xE5, 0xED});  // "Включен"
    f.raw({0x00, 0x00, 0xA0, 0x40});                                            // 5.0
    f.text(u"Включен").i32(100);
    ModuleParamRecord r;
    std::string error;
    ASSERT_TRUE(DeserializeRecord(f.bytes.data(), f.bytes.size(), r, error)) << error;
    EXPECT_EQ(r.text(field::parity), "Четность");
    EXPECT_EQ(r.text(field::stopBits), "1.5");
    EXPECT_EQ(r.text(field::protocol), "DCON");
    EXPECT_EQ(r.text(field::watchdog), "Включен");
    EXPECT_EQ(r.real(field::watchdogTimeout), 5.0f);
    EXPECT_EQ(r.integer(field::address), 9);
}

// Each proper prefix must be refused, from the empty input up to one byte short, including those
// that end neatly between two fields. The address starts as 3 while the file holds 77, so a reader
// that filled the target as it went would be caught as soon as the first integer was complete.
TEST(DeserializeRecord, TruncationAtEveryOffsetChangesNothing) {
    for (int type : {0, 11, 21, 100}) {
        const Bytes bytes = SerializeRecord(Distinct(type));
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            ModuleParamRecord r;
            r.at(field::address) = std::int32_t{3};
            const ModuleParamRecord before = r;
            std::string error;
            ASSERT_FALSE(DeserializeRecord(bytes.data(), cut, r, error)) << type << " cut at " << cut;
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the prefix.
            EXPECT_EQ(error.rfind("поврежден: ", 0), 0u) << error;
            for (FieldRef f : AllFields()) ASSERT_EQ(r.at(f), before.at(f)) << type << ' ' << cut;
        }
    }
}

TEST(DeserializeRecord, DamageMessagesNameTheField) {
    // Type 0 calls for filters after the common block, so a file that stops at the type ends
    // exactly before filterZero.
    const Bytes full = FileBytes().factoryCommon(0).bytes;
    std::string error;
    ModuleParamRecord r;
    EXPECT_FALSE(DeserializeRecord(full.data(), full.size(), r, error));
    EXPECT_EQ(error, "поврежден: он кончается перед полем «filterZero»");
    // The text announces 6 characters, but the two bytes left hold only one.
    const Bytes midText = FileBytes().i32(1).raw({0xFF, 0xFE, 0xFF, 0x06, 0x31, 0x00}).bytes;
    EXPECT_FALSE(DeserializeRecord(midText.data(), midText.size(), r, error));
    EXPECT_EQ(error, "поврежден: длина текста поля «speed» (6 знаков) больше остатка файла");
    const Bytes midInt = FileBytes().raw({0x01, 0x00}).bytes;
    EXPECT_FALSE(DeserializeRecord(midInt.data(), midInt.size(), r, error));
    EXPECT_EQ(error, "поврежден: он обрывается посреди поля «address»");
    // The single unit is 0xD800, a high surrogate with no partner after it.
    const Bytes badText = FileBytes().i32(1).raw({0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8}).bytes;
    EXPECT_FALSE(DeserializeRecord(badText.data(), badText.size(), r, error));
    EXPECT_EQ(error, "поврежден: текст поля «speed» не является правильным текстом UTF-16");
    FileBytes huge;
    // The length is passed on through wider and wider fields: a byte, two bytes and four bytes
    // full of 0xFF each hand over to the next size, and the last eight bytes give
    // 0x4000000000000000, which is 2 to the 62nd. Doubling that for UTF-16 would overflow a signed
    // 64-bit size, so it must be refused before such arithmetic.
    huge.i32(1).raw({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x40});
    EXPECT_FALSE(DeserializeRecord(huge.bytes.data(), huge.bytes.size(), r, error));
    EXPECT_EQ(error, "содержит недопустимое значение поля «speed»: текст длиной 4611686018427387904 знаков");
    // The same record went through all five failed reads, so a trace left by one of them would
    // show here.
    EXPECT_EQ(SerializeRecord(r), SerializeRecord(ModuleParamRecord()));
}

TEST(DeserializeRecord, ValuesOutsideTheirOptionsOrRangesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* message;
        ModuleParamRecord record;
    };
    std::vector<Case> cases;
    // Type 0 is the default because its file carries the filters and the four output states; a
    // field from another part needs a type that carries it, as safe[15] does with 20.
    auto add = [&](const char* message, FieldRef f, ParamValue v, int type = 0) {
        ModuleParamRecord r = OfType(type);
        r.at(f) = std::move(v);
        cases.push_back({message, r});
    };
    add("содержит недопустимое значение поля «speed»: значение «9601» не из списка допустимых", field::speed,
        std::string("9601"));
    add("содержит недопустимое значение поля «address»: значение 256 вне диапазона от 1 до 255",
        field::address, std::int32_t{256});
    add("содержит недопустимое значение поля «address»: значение 0 вне диапазона от 1 до 255", field::address,
        std::int32_t{0});
    add("содержит недопустимое значение поля «watchdogTimeout»: значение 30 вне диапазона от 0 до 25.5",
        field::watchdogTimeout, 30.0f);
    // Comparisons with NaN are false, so a check that asks only whether the value is too small or
    // too large would let it through.
    add("содержит недопустимое значение поля «watchdogTimeout»: значение nan вне диапазона от 0 до 25.5",
        field::watchdogTimeout, nan);
    add("содержит недопустимое значение поля «parity»: значение «четность» не из списка допустимых",
        field::parity, std::string("четность"));
    add("содержит недопустимое значение поля «filterOne»: значение 300 вне диапазона от 0 до 255",
        field::filterOne, std::int32_t{300});
    add("содержит недопустимое значение поля «out2Safe»: значение «On» не из списка допустимых",
        field::out2Safe, std::string("On"));
    add("содержит недопустимое значение поля «safe[15]»: значение «» не из списка допустимых",
        field::safe(15), std::string(""), 20);
    for (const Case& c : cases) {
        // SerializeRecord writes the values as they are, without checking them, which is what lets
        // these tests make a file with bad contents.
        const Bytes bytes = SerializeRecord(c.record);
        ModuleParamRecord r;
        std::string error;
        EXPECT_FALSE(DeserializeRecord(bytes.data(), bytes.size(), r, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(SerializeRecord(r), SerializeRecord(ModuleParamRecord()));
    }
    // A field of another type's part is never read, so it is not checked either.
    ModuleParamRecord other = OfType(11);
    other.at(field::out2Safe) = std::string("On");
    const Bytes ok = SerializeRecord(other);
    ModuleParamRecord r;
    std::string error;
    EXPECT_TRUE(DeserializeRecord(ok.data(), ok.size(), r, error)) << error;
}

}  // namespace

namespace {

// A type-10 file whose time-out is the four bytes given, put together by hand.
Bytes TimeoutFile(std::initializer_list<std::uint8_t> timeout) {
    // Address 7 differs from the values other tests use, and the two integers complete the type-10
    // part, so the time-out is the only thing that can make the file fail.
    return FileBytes()
        .common(7, u"9600", u"Отсутствует", u"1", u"Modbus RTU", u"Отключен", u"Включен", timeout, u"Включен",
                10)
        .i32(1)
        .i32(15)
        .bytes;
}

// The other tool checks only the integer part of its time-out: 25.5 up to 26 s opens as
// 25.5 s with a notice; what rounds within the range is kept as it is shown; the rest is refused.
TEST(DeserializeRecord, WatchdogTimeoutFromTheOtherTool) {
    // Values are rounded to one decimal before the range is judged: 25.52 becomes 25.5 quietly,
    // while 25.56 would become 25.6, past the limit, and so opens as 25.5 with a notice. 26 is
    // refused because its integer part is already too large. Aggregate initialisation keeps the
    // byte lists alive as long as the array; entries copied somewhere longer-lived would dangle.
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> bytes;
        bool opens;
        float value;
        bool notice;
    } cases[] = {
        {"25.5", {0x00, 0x00, 0xCC, 0x41}, true, 25.5f, false},
        {"25.52 rounds to 25.5", {0xF6, 0x28, 0xCC, 0x41}, true, 25.5f, false},
        {"25.55 (a float just below) rounds to 25.5", {0x66, 0x66, 0xCC, 0x41}, true, 25.5f, false},
        {"25.56", {0xE1, 0x7A, 0xCC, 0x41}, true, 25.5f, true},
        {"25.9", {0x33, 0x33, 0xCF, 0x41}, true, 25.5f, true},
        {"25.99", {0x85, 0xEB, 0xCF, 0x41}, true, 25.5f, true},
        {"12.34 kept as shown", {0xA4, 0x70, 0x45, 0x41}, true, 12.3f, false},
        {"26", {0x00, 0x00, 0xD0, 0x41}, false, 0, false},
        {"30", {0x00, 0x00, 0xF0, 0x41}, false, 0, false},
    };
    for (const Case& c : cases) {
        const Bytes bytes = TimeoutFile(c.bytes);
        ModuleParamRecord r;
        std::string error;
        std::vector<std::string> notices;
        const bool opened = DeserializeRecord(bytes.data(), bytes.size(), r, error, &notices);
        EXPECT_EQ(opened, c.opens) << c.name << ": " << error;
        if (!opened) {
            // Only the field's name is looked for here; the full wording is checked in the test of
            // refused values.
            EXPECT_NE(error.find("«watchdogTimeout»"), std::string::npos) << error;
            continue;
        }
        // The comparison is exact, so the rounded result has to be the very float that 12.3f
        // gives.
        EXPECT_EQ(r.at(field::watchdogTimeout), ParamValue(c.value)) << c.name;
        EXPECT_EQ(r.integer(field::address), 7);
        ASSERT_EQ(notices.size(), c.notice ? 1u : 0u) << c.name;
        if (c.notice) {
            // The notice names the field by its caption for the user, not by the identifier the
            // error messages carry.
            EXPECT_NE(notices[0].find("«Тайм-аут системного строжевого таймера, сек»"), std::string::npos)
                << notices[0];
            EXPECT_NE(notices[0].find("25.5"), std::string::npos) << notices[0];
        }
        // Saved again, it opens as it is, without a notice.
        const Bytes again = SerializeRecord(r);
        ModuleParamRecord back;
        // The first read may have left a notice in the vector, which would spoil the check for
        // none below.
        notices.clear();
        ASSERT_TRUE(DeserializeRecord(again.data(), again.size(), back, error, &notices)) << error;
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(SerializeRecord(back), again);
    }
}

// Save applies the check Open applies: what it writes, Open takes back unchanged.
TEST(PrepareRecordForFile, SaveChecksAndRoundsAsOpenDoes) {
    ModuleParamRecord r = OfType(11);
    r.at(field::watchdogTimeout) = 12.34f;
    ModuleParamRecord prepared;
    std::string error;
    ASSERT_TRUE(PrepareRecordForFile(r, prepared, error)) << error;
    EXPECT_EQ(prepared.at(field::watchdogTimeout), ParamValue(12.3f));
    // Here saving is stricter than opening: 25.56 in a file opens as 25.5 with a notice, but as a
    // value to be saved it is refused.
    r.at(field::watchdogTimeout) = 25.56f;
    EXPECT_FALSE(PrepareRecordForFile(r, prepared, error));
    EXPECT_EQ(
        error,
        "содержит недопустимое значение поля «watchdogTimeout»: значение 25.56 вне диапазона от 0 до 25.5");
    // With the time-out back in range, filterOne is the only bad value left for the message to
    // name.
    r.at(field::watchdogTimeout) = 2.5f;
    r.at(field::filterOne) = std::int32_t{256};
    EXPECT_FALSE(PrepareRecordForFile(r, prepared, error));
    EXPECT_EQ(error,
              "содержит недопустимое значение поля «filterOne»: значение 256 вне диапазона от 0 до 255");
}

}  // namespace
