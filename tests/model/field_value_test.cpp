/*
 * Checks the text and value gate in front of a record field with tables of accepted and refused
 * inputs. ValidateFieldValue judges a value that already has a kind, while ParseFieldValue starts
 * from typed text and also has to produce the kind the field stores. Both report through a bool
 * and a message, and the tests hold the two together: an empty message on success, a filled one on
 * refusal. ValueAsText is tested here too, and it also labels the failing rows of the validation
 * table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/FieldValue.h"

namespace {

TEST(ValidateFieldValue, OptionsRangesAndKinds) {
    // NaN compares false with both limits, so a check written as "below minimum or above maximum"
    // would let it through. The row that uses it requires a refusal.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The kind of the value matters as much as its amount. Speed passes as text or as an integer
    // if the rate is in the list, but protocol refuses the integer 1 and the timeout refuses the
    // integer 10, although 10.0 seconds would be in range. Option texts match exactly, including
    // case and spaces. Address starts at 1 while the filters start at 0, and both end at 255.
    const struct {
        FieldRef f;
        ParamValue v;
        bool ok;
    } cases[] = {
        {field::speed, std::string("9600"), true},
        {field::speed, std::string("9601"), false},
        {field::speed, std::string(" 9600"), false},
        {field::speed, std::int32_t{9600}, true},
        {field::speed, std::int32_t{9601}, false},
        {field::dataBits, std::string("7"), true},
        {field::dataBits, std::string("9"), false},
        {field::parity, std::string("Нечетность"), true},
        {field::parity, std::string("нечетность"), false},
        {field::stopBits, std::string("1.5"), true},
        {field::stopBits, std::string("1,5"), false},
        {field::protocol, std::string("DCON"), true},
        {field::protocol, std::int32_t{1}, false},
        {field::dconChecksum, std::string("Включен"), true},
        {field::watchdogReset, std::string(""), false},
        {field::safe(15), std::string("Отключен"), true},
        {field::out2Safe, std::string("On"), false},
        {field::address, std::int32_t{1}, true},
        {field::address, std::int32_t{255}, true},
        {field::address, std::int32_t{0}, false},
        {field::address, std::int32_t{256}, false},
        {field::address, std::string("5"), false},
        {field::filterZero, std::int32_t{0}, true},
        {field::filterOne, std::int32_t{255}, true},
        {field::filterOne, std::int32_t{256}, false},
        {field::filterZero, std::int32_t{-1}, false},
        {field::moduleType, std::int32_t{100}, true},
        {field::moduleType, std::int32_t{-7}, true},
        {field::moduleType, 1.0f, false},
        {field::watchdogTimeout, 0.0f, true},
        {field::watchdogTimeout, 25.5f, true},
        {field::watchdogTimeout, 25.6f, false},
        {field::watchdogTimeout, 30.0f, false},
        {field::watchdogTimeout, -0.1f, false},
        {field::watchdogTimeout, nan, false},
        {field::watchdogTimeout, std::numeric_limits<float>::infinity(), false},
        {field::watchdogTimeout, std::int32_t{10}, false},
        {FieldRef{ParamGroup::Io, 6}, std::string("Включен"), false},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that the emptiness check sees what this call wrote and no
        // message left by an earlier row.
        std::string why;
        EXPECT_EQ(ValidateFieldValue(c.f, c.v, why), c.ok) << FieldName(c.f) << ' ' << ValueAsText(c.v);
        EXPECT_EQ(why.empty(), c.ok) << why;
    }
}

TEST(ValidateFieldValue, MessagesSayWhatIsWrong) {
    // One string serves all three calls, so each refusal has to replace the previous message.
    // Appending would fail the second comparison.
    std::string why;
    ValidateFieldValue(field::address, std::int32_t{256}, why);
    EXPECT_EQ(why, "значение 256 вне диапазона от 1 до 255");
    ValidateFieldValue(field::speed, std::string("9601"), why);
    EXPECT_EQ(why, "значение «9601» не из списка допустимых");
    // Numbers in the message drop a trailing zero fraction: 30.0f appears as 30, while the limit
    // keeps its half as 25.5.
    ValidateFieldValue(field::watchdogTimeout, 30.0f, why);
    EXPECT_EQ(why, "значение 30 вне диапазона от 0 до 25.5");
}

TEST(ParseFieldValue, TypedTexts) {
    // Parsing is stricter than a plain number conversion: "1e1" would be 10, yet it is refused, as
    // are a leading space, trailing letters and a decimal comma. "99999999999" does not fit 32
    // bits and must fail, not wrap into range. "25" for the timeout gives the float 25.0, whereas
    // "57600" for speed stays text.
    const struct {
        FieldRef f;
        const char* text;
        std::optional<ParamValue> v;
    } cases[] = {
        {field::watchdogTimeout, "2.5", ParamValue(2.5f)},
        {field::watchdogTimeout, "25", ParamValue(25.0f)},
        {field::watchdogTimeout, "25.9", std::nullopt},
        {field::watchdogTimeout, "2,5", std::nullopt},
        {field::watchdogTimeout, "", std::nullopt},
        {field::watchdogTimeout, "nan", std::nullopt},
        {field::watchdogTimeout, "1e1", std::nullopt},
        {field::parity, "Четность", ParamValue(std::string("Четность"))},
        {field::parity, "1", std::nullopt},
        {field::powerOn(3), "Включен", ParamValue(std::string("Включен"))},
        {field::address, "5", ParamValue(std::int32_t{5})},
        {field::address, "5x", std::nullopt},
        {field::address, " 5", std::nullopt},
        {field::address, "256", std::nullopt},
        {field::address, "99999999999", std::nullopt},
        {field::speed, "57600", ParamValue(std::string("57600"))},
        {field::speed, "57601", std::nullopt},
        {field::moduleType, "21", ParamValue(std::int32_t{21})},
        {field::filterOne, "15", ParamValue(std::int32_t{15})},
    };
    for (const auto& c : cases) {
        // A marker value that no row expects from a successful parse. If it is still there after a
        // refusal, the output was left alone, so a caller can pass a live value without losing it
        // on bad input.
        ParamValue out = std::string("untouched");
        std::string why;
        const bool ok = ParseFieldValue(c.f, c.text, out, why);
        EXPECT_EQ(ok, c.v.has_value()) << FieldName(c.f) << " '" << c.text << "' " << why;
        EXPECT_EQ(out, c.v.value_or(std::string("untouched"))) << FieldName(c.f) << " '" << c.text << "'";
        EXPECT_EQ(why.empty(), ok);
    }
}

TEST(ValueAsText, Kinds) {
    EXPECT_EQ(ValueAsText(std::string("Четность")), "Четность");
    EXPECT_EQ(ValueAsText(std::int32_t{115200}), "115200");
    EXPECT_EQ(ValueAsText(2.5f), "2.5");
    EXPECT_EQ(ValueAsText(10.0f), "10");
}

}  // namespace
