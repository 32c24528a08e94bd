/*
 * Covers the record that holds one module's settings, with its factory values, resets, typed reads
 * and field names. Fields are reached through a FieldRef passed to at(), which gives the stored
 * value in whatever kind it has, while text(), integer() and real() convert on reading. Resetting
 * works on whole groups, so the tests compare com, system, io and out separately. FieldName and
 * FieldFromName must stay exact inverses over the list from AllFields.
 */
#include <gtest/gtest.h>

#include "model/ModuleParamRecord.h"

namespace {

TEST(ModuleParamRecord, FactoryValuesHaveTheirKinds) {
    const ModuleParamRecord r;
    // The speed is stored as text although it looks numeric, whereas the address below is an
    // integer. Storing the other kind would fail the comparison.
    EXPECT_EQ(r.at(field::speed), ParamValue(std::string("115200")));
    EXPECT_EQ(r.at(field::dataBits), ParamValue(std::string("8")));
    EXPECT_EQ(r.at(field::parity), ParamValue(std::string("Отсутствует")));
    EXPECT_EQ(r.at(field::stopBits), ParamValue(std::string("1")));
    EXPECT_EQ(r.at(field::address), ParamValue(std::int32_t{1}));
    EXPECT_EQ(r.at(field::protocol), ParamValue(std::string("Modbus RTU")));
    EXPECT_EQ(r.at(field::dconChecksum), ParamValue(std::string("Отключен")));
    EXPECT_EQ(r.at(field::moduleType), ParamValue(std::int32_t{0}));
    EXPECT_EQ(r.at(field::watchdog), ParamValue(std::string("Отключен")));
    EXPECT_EQ(r.at(field::watchdogTimeout), ParamValue(10.0f));
    EXPECT_EQ(r.at(field::watchdogReset), ParamValue(std::string("Включен")));
    EXPECT_EQ(r.at(field::filterZero), ParamValue(std::int32_t{1}));
    EXPECT_EQ(r.at(field::filterOne), ParamValue(std::int32_t{15}));
    // These four fields are separate from the numbered powerOn and safe ones, so both sets need
    // their own factory values.
    for (FieldRef f : {field::out1PowerOn, field::out2PowerOn, field::out1Safe, field::out2Safe}) {
        EXPECT_EQ(r.at(f), ParamValue(std::string("Отключен")));
    }
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(r.at(field::powerOn(n)), ParamValue(std::string("Отключен")));
        EXPECT_EQ(r.at(field::safe(n)), ParamValue(std::string("Отключен")));
    }
}

// Builds a record with changes spread over its groups. A reset that skipped a changed group would
// then show up against a fresh record.
ModuleParamRecord Edited() {
    ModuleParamRecord r;
    r.at(field::speed) = std::string("9600");
    r.at(field::address) = std::int32_t{17};
    r.at(field::protocol) = std::string("DCON");
    r.at(field::moduleType) = std::int32_t{21};
    r.at(field::watchdog) = std::string("Включен");
    r.at(field::watchdogTimeout) = 2.5f;
    r.at(field::watchdogReset) = std::string("Отключен");
    r.at(field::filterOne) = std::int32_t{200};
    r.at(field::out2Safe) = std::string("Включен");
    r.at(field::safe(15)) = std::string("Включен");
    return r;
}

TEST(ModuleParamRecord, ResetForNewKeepsOnlyTheSystemGroup) {
    ModuleParamRecord r = Edited();
    // Copied before the reset, because comparing with defaults could not tell a kept group from a
    // cleared one.
    const SystemParams before = r.system;
    r.resetForNew();
    const ModuleParamRecord d;
    EXPECT_EQ(r.com, d.com);
    EXPECT_EQ(r.io, d.io);
    EXPECT_EQ(r.out, d.out);
    EXPECT_EQ(r.system, before);
}

TEST(ModuleParamRecord, MakeDefaultsIsFreeStanding) {
    const ModuleParamRecord r = Edited();
    const ModuleParamRecord d = ModuleParamRecord::makeDefaults();
    EXPECT_EQ(d.com, ModuleParamRecord().com);
    EXPECT_EQ(d.system, ModuleParamRecord().system);
    // Making defaults must not disturb an existing record: the edited address is still 17.
    EXPECT_EQ(r.integer(field::address), 17);
}

TEST(ModuleParamRecord, TypedReadsConvertOrFallBack) {
    ModuleParamRecord r;
    // A read of the wrong kind gives an empty text or zero instead of failing. The speed reads as
    // integer 0 even though its text is "115200", so text is not parsed here. Numbers do convert
    // between kinds: the filter's 15 reads as 15.0.
    EXPECT_EQ(r.text(field::address), "");
    EXPECT_EQ(r.integer(field::speed), 0);
    EXPECT_FLOAT_EQ(r.real(field::filterOne), 15.0f);
    // at() lets a float be stored in an integer field, so integer() has to cope. It cuts 12.9 to
    // 12, limits 1e20 to the largest 32-bit value and turns NaN into 0. A plain cast would be
    // undefined for the last two.
    r.at(field::address) = 12.9f;
    EXPECT_EQ(r.integer(field::address), 12);
    r.at(field::address) = 1e20f;
    EXPECT_EQ(r.integer(field::address), 2147483647);
    r.at(field::address) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(r.integer(field::address), 0);
    EXPECT_EQ(r.moduleTypeCode(), 0);
}

TEST(FieldNames, EveryFieldRoundTripsByName) {
    // 49 fields in all. A new field changes this sum, and its name must then survive the round
    // trip below.
    ASSERT_EQ(AllFields().size(), 7u + 4u + 6u + 32u);
    for (FieldRef f : AllFields()) {
        const std::string name = FieldName(f);
        ASSERT_FALSE(name.empty());
        auto back = FieldFromName(name);
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_EQ(*back, f) << name;
    }
    EXPECT_EQ(FieldName(field::powerOn(3)), "powerOn[3]");
    EXPECT_EQ(FieldName(field::safe(15)), "safe[15]");
    EXPECT_EQ(FieldName(field::watchdogTimeout), "watchdogTimeout");
}

TEST(FieldNames, MalformedNamesAreRefused) {
    // Several of these contain a usable number, such as "[03]", "[+3]" and "[ 1]". They are
    // refused so that a field has one spelling, the one FieldName produces. Index 16 is one past
    // the last output.
    for (const char* bad : {"", "Address", "powerOn", "powerOn[]", "powerOn[16]", "powerOn[-1]",
                            "powerOn[03]", "powerOn[+3]", "safe[1", "safe[1]x", "powerOn[ 1]", "out3Safe"}) {
        EXPECT_FALSE(FieldFromName(bad).has_value()) << bad;
    }
}

}  // namespace
