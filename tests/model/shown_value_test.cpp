// Option values are shown in the chosen language and always stored as the record keeps them.
#include <gtest/gtest.h>

#include "model/LinkTexts.h"
#include "model/ModuleParamRecord.h"
#include "text/Lang.h"

namespace {

struct LangGuard {
    ~LangGuard() { SetLang(Lang::Ru); }
};

TEST(ShownValue, EnglishRunShowsEnglishAndStoresTheRussianValue) {
    LangGuard guard;
    struct Case {
        std::string_view value, english;
    } cases[] = {
        {opt::kOff, "Off"},           {opt::kOn, "On"},
        {opt::kParityNone, "None"},   {opt::kParityEven, "Even"},
        {opt::kParityOdd, "Odd"},     {"115200", "115200"},  // numbers and protocol names are not texts
        {opt::kModbus, "Modbus RTU"}, {"", ""},
    };
    for (const auto& c : cases) {
        SetLang(Lang::Ru);
        EXPECT_EQ(ShownValue(c.value), c.value);
        SetLang(Lang::En);
        EXPECT_EQ(ShownValue(c.value), c.english);
        // Either language's text gives the stored value back, whatever the current language.
        EXPECT_EQ(StoredValue(c.english), c.value);
        SetLang(Lang::Ru);
        EXPECT_EQ(StoredValue(c.value), c.value);
        EXPECT_EQ(StoredValue(c.english), c.value);
    }
    EXPECT_EQ(StoredValue("Включено"), "Включено");  // not an option text: kept as typed
}

}  // namespace
