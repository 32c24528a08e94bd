// The model's shown texts in an English run: grid labels, register names with their units, the
// reasons a value is refused and the module types; option values stay the record's values and
// are shown through ShownValue. A Russian run is what the other tests of this folder check.
#include <gtest/gtest.h>

#include <string>

#include "model/FieldValue.h"
#include "model/GridLayout.h"
#include "model/LinkTexts.h"
#include "model/ModuleCatalogue.h"
#include "model/RegisterNames.h"
#include "support/LanguageChecks.h"
#include "text/Lang.h"

namespace {

// Holds an English run in each test and compares the model's texts with literal strings, then
// walks the layouts, registers and module types for leftover Cyrillic. The language is shared
// state that lookups consult when called, so a test that switches it midway has to look a text up
// again to see the change. Stored option values stay the same in both languages: ShownValue turns
// one into display text, StoredValue turns it back, and ParseFieldValue accepts either form while
// ValidateFieldValue takes the stored one.
constexpr int kLaidOutTypes[] = {0, 1, 10, 11, 20, 21};

TEST(EnglishTexts, GridLabels) {
    EnglishRun english;
    struct Case {
        int type;
        GridPos pos;  // item -1: the group's title
        std::string_view text;
    } cases[] = {
        {0, {0, -1}, "RS485 interface settings"},
        {0, {0, 1}, "Baud rate"},
        {0, {0, 2}, "Parity"},
        {0, {0, 5}, "DCON checksum (DCON protocol only)"},
        {0, {1, 1}, "System watchdog time-out, s"},
        {10, {2, 0}, "Logic 0 filter, ms"},
        {1, {3, 1}, "Output 2 state after power-on (Power On Value)"},
        {20, {2, -1}, "Digital outputs: Power On Value"},
        {21, {3, 15}, "Output 15 state after a watchdog time-out (Safe Value)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.pos.group) + "." +
                     std::to_string(c.pos.item));
        const GridLayout* l = GridLayoutFor(c.type);
        ASSERT_NE(l, nullptr);
        const GridGroupSpec& group = (*l)[static_cast<std::size_t>(c.pos.group)];
        // The sign is tested before the cast: -1 as a std::size_t would be a huge index. Both
        // numbers count from zero, so {0, 2} is the third item of the first group.
        EXPECT_EQ(c.pos.item < 0 ? group.name : group.items[static_cast<std::size_t>(c.pos.item)].name,
                  c.text);
    }
    // Type 100 is not among kLaidOutTypes, yet the lookup still has to give an item at this
    // position.
    EXPECT_EQ(GridItemAt(100, {1, 0})->name, "System watchdog");
    EXPECT_EQ(CommonGridLayout()[1].name, "System settings");
}

TEST(EnglishTexts, LayoutsDifferOnlyInTheirNames) {
    EnglishRun english;
    for (int type : kLaidOutTypes) {
        SCOPED_TRACE(type);
        const GridLayout* en = GridLayoutFor(type);
        const GridLayout* ru = GridLayoutFor(type, Lang::Ru);
        ASSERT_NE(en, nullptr);
        ASSERT_NE(ru, nullptr);
        // This compares pointers, not contents: leaving the language out must give the same layout
        // object as naming the current one.
        EXPECT_EQ(en, GridLayoutFor(type, Lang::En));
        // Sizes are asserted, not merely expected, because the loops below index both layouts with
        // the same g and i.
        ASSERT_EQ(en->size(), ru->size());
        for (std::size_t g = 0; g < en->size(); ++g) {
            const GridGroupSpec& e = (*en)[g];
            const GridGroupSpec& r = (*ru)[g];
            EXPECT_FALSE(HasCyrillic(e.name)) << e.name;
            // Equal names would mean a label that was left untranslated; the Cyrillic check alone
            // would miss a Russian layout that carries English text.
            EXPECT_NE(e.name, r.name);
            ASSERT_EQ(e.items.size(), r.items.size());
            for (std::size_t i = 0; i < e.items.size(); ++i) {
                const GridItemSpec& a = e.items[i];
                const GridItemSpec& b = r.items[i];
                EXPECT_FALSE(HasCyrillic(a.name)) << a.name;
                EXPECT_NE(a.name, b.name);
                // The options are the record's values in both: the file and the module read them.
                EXPECT_EQ(a.options, b.options) << a.name;
                // A position has to mean the same parameter with the same limits in both
                // languages. If these differed, switching the language would make the same grid
                // cell edit or check something else.
                EXPECT_EQ(a.field, b.field);
                EXPECT_EQ(a.kind, b.kind);
                EXPECT_EQ(a.format, b.format);
                EXPECT_EQ(a.minValue, b.minValue);
                EXPECT_EQ(a.highest, b.highest);
                // Every option a list item offers is shown without Russian.
                for (const std::string& o : a.options) EXPECT_FALSE(HasCyrillic(ShownValue(o))) << o;
            }
        }
    }
    // A layout taken in one language stays as it was when the language changes.
    const GridItemSpec* parity = GridItemAt(0, {0, 2});
    // The pointer was taken while English was set. After the switch it still reads "Parity", and a
    // fresh lookup gives the Russian name, so code that keeps an item pointer has to fetch it
    // again to follow the language.
    SetLang(Lang::Ru);
    EXPECT_EQ(parity->name, "Parity");
    EXPECT_EQ(GridItemAt(0, {0, 2})->name, "Четность");
}

TEST(EnglishTexts, OptionValuesOfALayoutAreShownInEnglish) {
    EnglishRun english;
    const GridLayout& l = *GridLayoutFor(0);
    struct Case {
        GridPos pos;
        std::vector<std::string_view> shown;
    } cases[] = {
        {{0, 2}, {"None", "Even", "Odd"}},
        {{0, 4}, {"Modbus RTU", "DCON"}},
        {{1, 0}, {"Off", "On"}},
        {{3, 3}, {"Off", "On"}},
    };
    for (const auto& c : cases) {
        const GridItemSpec& item =
            l[static_cast<std::size_t>(c.pos.group)].items[static_cast<std::size_t>(c.pos.item)];
        // The views are kept past the call that made them, so ShownValue has to return text that
        // outlives the loop step.
        std::vector<std::string_view> shown;
        for (const std::string& o : item.options) shown.push_back(ShownValue(o));
        EXPECT_EQ(shown, c.shown) << item.name;
        // The way back must be exact: a shown text that led to another stored value would change
        // the record when the user picks it.
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(StoredValue(shown[i]), item.options[i]);
    }
}

TEST(EnglishTexts, RegisterNamesWithUnitsAndShownValues) {
    EnglishRun english;
    // Some rows pack two bytes. For 0x0164 the high byte 0x01 is On and the low byte 0x64 is 100
    // tenths, 10.0 s; in 0x0519 the code 5 is unknown but 0x19 still reads as 2.5 s. Text
    // registers put the low byte first: 0x564B is 0x4B 'K', then 0x56 'V'. Register 30 has no
    // name, so just the number and the value remain.
    struct Case {
        std::uint16_t reg, value;
        std::string_view text;
    } cases[] = {
        {0, 3, "0 Output states = 0x0003"},
        {1, 20, "1 Logic 0 filter, ms = 20"},
        {2, 255, "2 Logic 1 filter, ms = 255"},
        {3, 0x0164, "3 Watchdog = 0x0164 (On, 10.0 s)"},
        {3, 0x0519, "3 Watchdog = 0x0519 (no such code, 2.5 s)"},
        {4, 0, "4 Watchdog reset = 0 (Off)"},
        {6, 0x8001, "6 Output Power On Value = 0x8001"},
        {10, 0x564B, "10 Name = 0x564B \"KV\""},
        {16, 0x3130, "16 Firmware version = 0x3130 \"01\""},
        {20, 42, "20 Address = 42"},
        {21, 7, "21 Baud rate = 7 (115200)"},
        {21, 9, "21 Baud rate = 9 (no such code)"},
        {22, 1, "22 Protocol = 1 (DCON)"},
        {24, 1, "24 Parity = 1 (Even)"},
        {24, 3, "24 Parity = 3 (no such code)"},
        {25, 1, "25 Stop bits = 1 (1.5)"},
        {30, 7, "30 = 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(RegisterValueText(3, c.reg, c.value), c.text) << c.reg;
    // The sweep covers registers 0 to 25 with values that include ones no code table has, such as
    // 0xFFFF for the baud rate, so the fallback texts are checked for Russian too.
    for (std::uint16_t reg = 0; reg < 26; ++reg) {
        for (std::uint16_t value : {0, 1, 2, 0x0100, 0xFFFF}) {
            const std::string text = RegisterValueText(16, reg, value);
            EXPECT_FALSE(HasCyrillic(text)) << text;
        }
    }
}

TEST(EnglishTexts, WhyAValueIsRefused) {
    EnglishRun english;
    std::string why;
    // The type is checked apart from the range: integer 3 lies within 0 to 25.5 but is refused for
    // the time-out because the value must already be a float. Address 256 has the right type and
    // fails by one on the range.
    struct Case {
        FieldRef f;
        ParamValue value;
        std::string_view why;
    } refused[] = {
        {field::address, std::int32_t{256}, "value 256 is outside the range 1 to 255"},
        {field::speed, std::string("9601"), "value \"9601\" is not one of the allowed values"},
        {field::watchdogTimeout, 30.0f, "value 30 is outside the range 0 to 25.5"},
        {field::watchdogTimeout, std::int32_t{3}, "a floating-point number expected"},
        {field::parity, std::int32_t{1}, "text expected"},
        {field::filterOne, std::string("x"), "an integer expected"},
        {FieldRef{ParamGroup::Com, 99}, std::int32_t{1}, "no such field"},
    };
    for (const auto& c : refused) {
        // The same string serves all the rows, so a refusal that did not overwrite it would show
        // the reason of the row before.
        EXPECT_FALSE(ValidateFieldValue(c.f, c.value, why));
        EXPECT_EQ(why, c.why) << FieldName(c.f);
    }
    ParamValue out;
    // Here the input is typed text, so the failure comes before any range check: a decimal comma
    // is not read as 2.5, nor cut short to 2.
    EXPECT_FALSE(ParseFieldValue(field::watchdogTimeout, "2,5", out, why));
    EXPECT_EQ(why, "a number of seconds expected, for example 2.5");
    // The match is on the whole text; beginning with the valid "Even" is not enough.
    EXPECT_FALSE(ParseFieldValue(field::parity, "Evens", out, why));
    EXPECT_EQ(why, "value \"Evens\" is not one of the allowed values");
}

TEST(EnglishTexts, AnOptionIsTypedAsEitherLanguageShowsItAndKeptAsTheRecordsValue) {
    struct Case {
        FieldRef f;
        std::string_view typed;
        std::string_view kept;
    } cases[] = {
        {field::parity, "Even", opt::kParityEven}, {field::parity, "Четность", opt::kParityEven},
        {field::parity, "None", opt::kParityNone}, {field::watchdog, "On", opt::kOn},
        {field::safe(3), "Off", opt::kOff},        {field::protocol, "DCON", opt::kDcon},
    };
    EnglishRun restoresRussian;
    // The full table runs under both languages, so "Even" has to be accepted in a Russian run and
    // "Четность" in an English one. What is typed need not match the language on screen.
    for (Lang lang : {Lang::Ru, Lang::En}) {
        SetLang(lang);
        for (const auto& c : cases) {
            ParamValue out;
            std::string why;
            EXPECT_TRUE(ParseFieldValue(c.f, c.typed, out, why)) << c.typed << ": " << why;
            EXPECT_EQ(out, ParamValue(std::string(c.kept))) << c.typed;
        }
        // A shown text of another field's options is still refused: "On" is no parity.
        ParamValue out;
        std::string why;
        // "On" is a known shown text, so turning it into a stored value is not sufficient; the
        // result must also be among this field's own options.
        EXPECT_FALSE(ParseFieldValue(field::parity, "On", out, why));
        // A file holds values only: the shown text is not one.
        EXPECT_FALSE(ValidateFieldValue(field::parity, std::string("Even"), why));
    }
}

TEST(EnglishTexts, ModuleTypes) {
    EnglishRun english;
    EXPECT_EQ(ModuleTypeText(0), "KVR-H16I2O-485 Digital I/O module (16DI,2DO)");
    EXPECT_EQ(ModuleTypeText(21), "KVR-V16O-485 Digital output module (16DO)");
    // An unknown code yields a text of its own, which callers can show as it is.
    EXPECT_EQ(ModuleTypeText(kUnknownModuleType), "Unknown module type");
    EXPECT_EQ(FindModuleType(1)->shortDescription, "Digital I/O module, vertical (12DI,2DO)");
    for (const ModuleTypeInfo& t : ModuleTypes()) {
        SCOPED_TRACE(t.code);
        EXPECT_FALSE(HasCyrillic(t.description));
        EXPECT_FALSE(HasCyrillic(t.shortDescription));
        // The designation leads the description in either language.
        EXPECT_EQ(std::string_view(t.description).substr(0, t.designation.size()), t.designation);
    }
    // The same type was looked up in English above, so this also catches descriptions fixed at
    // first use.
    SetLang(Lang::Ru);
    EXPECT_EQ(FindModuleType(1)->shortDescription, "Модуль дискретного ввода-вывода вертикальный (12DI,2DO)");
}

}  // namespace
