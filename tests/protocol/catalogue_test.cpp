// Identification of a module from its registers, and the catalogue of types.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "model/ModuleCatalogue.h"

namespace {

// Registers 10..15 as a module fills them: the first character of each pair is the low byte.
std::array<std::uint16_t, 6> NameRegisters(const std::string& text, char fill) {
    std::string padded = text;
    // The name field is always 12 characters, two in each of six registers; resize fills a shorter
    // text and would cut a longer one.
    padded.resize(12, fill);
    std::array<std::uint16_t, 6> regs{};
    for (int i = 0; i < 6; ++i) {
        // The cast to an unsigned byte comes before the shift and the OR: a negative char would
        // otherwise be sign-extended and spoil the other half. "H1" gives 0x48 | 0x31 << 8 =
        // 0x3148.
        regs[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(padded[2 * i]) |
                                             static_cast<std::uint8_t>(padded[2 * i + 1]) << 8);
    }
    return regs;
}

TEST(ModuleName, ByteOrderTrimAndZeroBytes) {
    // "H1" arrives on the line as 0x31 0x48: register 0x3148, low byte 'H' first.
    const std::array<std::uint16_t, 6> raw = {0x3148, 0x4936, 0x204E, 0x2020, 0x2020, 0x2020};
    // The next registers continue the same way: 0x4936 is '6' then 'I', and 0x204E is 'N' then a
    // space, where the trimming starts.
    EXPECT_EQ(DecodeModuleName(raw.data()), "H16IN");

    struct Case {
        const char* name;
        std::array<std::uint16_t, 6> regs;
        std::string expected;
    };
    // Spaces are trimmed at both ends but kept inside, and a zero byte ends the text whatever
    // follows. The case with text behind the zero passes its length, 7, because a string built
    // from the bare literal would stop at that zero and never contain "XYZ".
    const Case cases[] = {
        {"space filled", NameRegisters("H16IN", ' '), "H16IN"},
        {"zero filled", NameRegisters("H16IN", '\0'), "H16IN"},
        {"leading spaces", NameRegisters("  H16OU", ' '), "H16OU"},
        {"full twelve", NameRegisters("H16AIN42UNIV", ' '), "H16AIN42UNIV"},
        {"all spaces", NameRegisters("", ' '), ""},
        {"all zero", NameRegisters("", '\0'), ""},
        {"zero ends the text", NameRegisters(std::string("H16\0XYZ", 7), ' '), "H16"},
        {"inner space kept", NameRegisters("H16 IN", ' '), "H16 IN"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeModuleName(c.regs.data()), c.expected) << c.name;
}

TEST(ModuleName, Windows1251BytesBecomeUtf8) {
    // 0xFF 0xC1: "яБ"; 0x98 is undefined in the code page and shows as U+FFFD.
    const std::array<std::uint16_t, 6> regs = {0xC1FF, 0x4B98, 0x2020, 0x2020, 0x2020, 0x2020};
    // The undefined byte 0x98 is replaced and not dropped, so the 'K' after it keeps its place.
    EXPECT_EQ(DecodeModuleName(regs.data()), "\u044F\u0411\uFFFDK");
    // The version is converted from the same code page, here 0xE5. The temporary array lives until
    // the end of the full expression, so the pointer from data() is valid during the call.
    EXPECT_EQ(DecodeFirmwareVersion(std::array<std::uint16_t, 2>{0x3130, 0xE532}.data()), "01.2\u0435");
}

TEST(FirmwareVersion, TwoCharactersOfEachRegister) {
    struct Case {
        std::uint16_t r16, r17;
        std::string expected;
    };
    // The low byte comes first here as well: 0x3031 reads "10" and 0x3532 reads "25", and the dot
    // is put between the registers.
    const Case cases[] = {
        {0x3031, 0x3532, "10.25"},
        {0x3130, 0x3230, "01.02"},
        {0x2031, 0x2032, "1 .2 "},  // nothing is trimmed
    };
    for (const auto& c : cases) {
        const std::uint16_t regs[2] = {c.r16, c.r17};
        EXPECT_EQ(DecodeFirmwareVersion(regs), c.expected);
    }
}

// The match is exact: a prefix, a longer name, another case or a trailing space gives 100, the
// unknown type. Trimming is left to DecodeModuleName, so a raw name has to go through it first.
// Two names can share a code, as H16UNIV and H16OU do with 20.
TEST(ModuleTypeFromName, WholeCaseSensitiveNames) {
    struct Case {
        const char* name;
        ModuleTypeCode code;
    };
    const Case cases[] = {
        {"H16AIN42UNIV", 0}, {"H16IN2OU", 0}, {"KVRV12I2OUT", 1}, {"H16IN", 10},   {"KVRV16IN", 11},
        {"H16UNIV", 20},     {"H16OU", 20},   {"KVRV16OU", 21},   {"h16in", 100},  {"H16I", 100},
        {"H16IN ", 100},     {"H16IN2", 100}, {"", 100},          {"KVRV16", 100}, {"H16in", 100},
    };
    for (const auto& c : cases) EXPECT_EQ(ModuleTypeFromName(c.name), c.code) << c.name;
}

// Codes that are not in the table, such as 2 and -1, give the same text as the unknown code 100.
// For types 1, 11 and 21 this text lacks the word for "vertical" that the short description in the
// type table has.
TEST(ModuleTypeText, IdentifiedDescriptions) {
    struct Case {
        ModuleTypeCode code;
        const char* text;
    };
    const Case cases[] = {
        {0, "KVR-H16I2O-485 Модуль дискретного ввода-вывода (16DI,2DO)"},
        {1, "KVR-V12I2O-485 Модуль дискретного ввода-вывода (12DI,2DO)"},
        {10, "KVR-H16I-485 Модуль дискретного ввода (16DI)"},
        {11, "KVR-V16I-485 Модуль дискретного ввода (16DI)"},
        {20, "KVR-H16O-485 Модуль дискретного вывода (16DO)"},
        {21, "KVR-V16O-485 Модуль дискретного вывода (16DO)"},
        {100, "Неизвестный тип модуля"},
        {2, "Неизвестный тип модуля"},
        {-1, "Неизвестный тип модуля"},
    };
    for (const auto& c : cases) EXPECT_EQ(ModuleTypeText(c.code), c.text) << c.code;
    EXPECT_EQ(ModuleTypeText(ModuleTypeFromName("h16in")), "Неизвестный тип модуля");
}

TEST(ModuleCatalogue, TypeTable) {
    struct Case {
        ModuleTypeCode code;
        const char* designation;
        const char* shortDescription;
        ModuleFamily family;
        int inputs, outputs;
    };
    using enum ModuleFamily;
    const Case cases[] = {
        {0, "KVR-H16I2O-485", "Модуль дискретного ввода-вывода (16DI,2DO)", Mixed, 16, 2},
        {1, "KVR-V12I2O-485", "Модуль дискретного ввода-вывода вертикальный (12DI,2DO)", Mixed, 12, 2},
        {10, "KVR-H16I-485", "Модуль дискретного ввода (16DI)", InputOnly, 16, 0},
        {11, "KVR-V16I-485", "Модуль дискретного ввода вертикальный (16DI)", InputOnly, 16, 0},
        {20, "KVR-H16O-485", "Модуль дискретного вывода (16DO)", OutputOnly, 0, 16},
        {21, "KVR-V16O-485", "Модуль дискретного вывода вертикальный (16DO)", OutputOnly, 0, 16},
    };
    // The catalogue must have these types and no others, in this order: the size is compared here
    // and the code at each position in the loop.
    EXPECT_EQ(ModuleTypes().size(), std::size(cases));
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ModuleTypes()[i++].code, c.code);
        const ModuleTypeInfo* t = FindModuleType(c.code);
        // ASSERT leaves the test on a null pointer, which the lines below would dereference.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->designation, c.designation);
        EXPECT_EQ(t->shortDescription, c.shortDescription);
        EXPECT_EQ(t->inputs, c.inputs);
        EXPECT_EQ(t->outputs, c.outputs);
        EXPECT_EQ(ModuleFamilyOf(c.code), c.family);
        EXPECT_TRUE(IsKnownModuleType(c.code));
        // What the simulator reports for a type identifies as that type again.
        EXPECT_EQ(ModuleTypeFromName(ReportedNameOf(c.code)), c.code);
    }
    EXPECT_EQ(FindModuleType(100), nullptr);
    EXPECT_FALSE(IsKnownModuleType(100));
    EXPECT_EQ(ModuleFamilyOf(100), std::nullopt);
    // Code 2 lies in the gap between 1 and 10; it has no family, and is not counted with its
    // neighbours.
    EXPECT_EQ(ModuleFamilyOf(2), std::nullopt);
    EXPECT_TRUE(ReportedNameOf(100).empty());
}

}  // namespace
