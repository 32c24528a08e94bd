// The message catalogue: complete in both languages, arguments where the texts say, the language
// the system asks for, and no shown text written outside the catalogue.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/LanguageChecks.h"
#include "text/LinkMsg.h"
#include "text/Message.h"
#include "text/SystemReason.h"

namespace {

std::set<std::string> Placeholders(std::string_view s) {
    std::set<std::string> found;
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '%' && s[i + 1] >= '1' && s[i + 1] <= '9') found.insert(std::string(s.substr(i, 2)));
    return found;
}

TEST(Catalogue, EveryMessageHasBothTextsWithTheSameArguments) {
    const auto all = AllMessages();
    ASSERT_FALSE(all.empty());
    std::set<std::string> ids;
    for (const auto& e : all) {
        SCOPED_TRACE(std::string(e.layer) + "." + std::string(e.id));
        EXPECT_TRUE(ids.insert(std::string(e.layer) + "." + std::string(e.id)).second) << "id given twice";
        EXPECT_FALSE(e.text.ru.empty());
        EXPECT_FALSE(e.text.en.empty());
        EXPECT_FALSE(HasCyrillic(e.text.en)) << e.text.en;
        EXPECT_EQ(Placeholders(e.text.ru), Placeholders(e.text.en));
    }
}

TEST(Catalogue, TextFollowsTheLanguageAndPlacesArguments) {
    SetLang(Lang::En);
    EXPECT_EQ(Text(LinkMsg::NetConnectFailed, "host:5000", "connection refused"),
              "Could not connect to host:5000: connection refused");
    SetLang(Lang::Ru);
    EXPECT_EQ(Text(LinkMsg::NetConnectFailed, "host:5000", "x"), "Не удалось подключиться к host:5000: x");
    EXPECT_EQ(TextIn(Lang::En, LinkMsg::BuiltInPort), "Built-in serial port");
}

TEST(Catalogue, PlaceArgumentsReplacesOnlyGivenArguments) {
    const std::vector<std::string> two = {"A", "%2"};
    struct Case {
        std::string_view pattern, expected;
    } cases[] = {
        {"%1-%2", "A-%2"},      // an argument's own text is not formatted again
        {"%2 %1", "%2 A"},      // any order
        {"100% %1", "100% A"},  // a lone percent stays
        {"%3", "%3"},           // no third argument
        {"%0 %", "%0 %"},      {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceArguments(c.pattern, two), c.expected) << c.pattern;
    EXPECT_EQ(PlaceArguments("%1%1", std::vector<std::string>{"x"}), "xx");
}

TEST(Lang, FollowsTheFirstSetLocaleVariable) {
    struct Case {
        std::string_view all, messages, lang;
        Lang expected;
    } cases[] = {
        {"", "", "", Lang::Ru},
        {"", "", "C", Lang::Ru},
        {"", "", "C.UTF-8", Lang::Ru},
        {"", "", "POSIX", Lang::Ru},
        {"", "", "ru_RU.UTF-8", Lang::Ru},
        {"", "", "en_US.UTF-8", Lang::En},
        {"", "", "de_DE.UTF-8", Lang::En},  // not Russian: English is read by more people
        // Russian is the working language beside these: the tool's own language serves them.
        {"", "", "uk_UA.UTF-8", Lang::Ru},
        {"", "", "be_BY.UTF-8", Lang::Ru},
        {"", "", "kk_KZ.UTF-8", Lang::Ru},
        {"", "", "ky_KG", Lang::Ru},
        {"", "", "uz_UZ.UTF-8@cyrillic", Lang::Ru},
        {"", "", "tg_TJ.UTF-8", Lang::Ru},
        {"", "", "ukr", Lang::En},  // not a language code this table knows
        {"", "en_GB.UTF-8", "ru_RU.UTF-8", Lang::En},
        {"ru_RU.UTF-8", "en_GB.UTF-8", "en_US", Lang::Ru},
        {"C", "en_GB.UTF-8", "", Lang::Ru},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LangFromLocale(c.all, c.messages, c.lang), c.expected)
            << c.all << "|" << c.messages << "|" << c.lang;
    EXPECT_EQ(ParseLang("en"), Lang::En);
    EXPECT_EQ(ParseLang("ru"), Lang::Ru);
    EXPECT_EQ(ParseLang("fr"), std::nullopt);
    EXPECT_EQ(ParseLang(""), std::nullopt);
}

// The string literals of a C++ source, comments left out.
std::vector<std::pair<int, std::string>> Literals(const std::string& src) {
    std::vector<std::pair<int, std::string>> out;
    int line = 1;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n') ++i;
            --i;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            for (i += 2; i + 1 < src.size() && !(src[i] == '*' && src[i + 1] == '/'); ++i)
                if (src[i] == '\n') ++line;
            ++i;
        } else if (c == '\'') {
            for (++i; i < src.size() && src[i] != '\''; ++i)
                if (src[i] == '\\') ++i;
        } else if (c == '"') {
            std::string lit;
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                if (src[i] == '\\') lit += src[i++];
                lit += src[i];
            }
            out.emplace_back(line, lit);
        }
    }
    return out;
}

// Folders whose shown texts all come from the catalogue, and the files in them that hold values
// rather than texts (option texts of the parameter record and the parameter file).
const char* const kCheckedFolders[] = {"src/link",     "src/ops",  "tools/kvr-sim", "src/model",
                                       "src/protocol", "src/file", "src/cli"};
const char* const kValueFiles[] = {"src/model/ModuleParamRecord.h"};

#ifndef _WIN32  // the sources are read where they are checked out, on the build machine
TEST(Catalogue, NoShownTextIsWrittenOutsideIt) {
    const std::filesystem::path root = QRT_SOURCE_DIR;
    std::vector<std::string> found;
    for (const char* folder : kCheckedFolders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
            if (std::find(std::begin(kValueFiles), std::end(kValueFiles), relative) != std::end(kValueFiles))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            for (const auto& [line, literal] : Literals(text.str()))
                if (HasCyrillic(literal))
                    found.push_back(relative + ":" + std::to_string(line) + ": " + literal);
        }
    }
    for (const auto& f : found) ADD_FAILURE() << f;
}
#endif

TEST(Catalogue, TheScannerSeesLiteralsButNotComments) {
    const auto lits = Literals("// \"коммент\"\nint a = 'x'; /* \"нет\" */\nf(\"да\\\"\", \"b\");\n");
    ASSERT_EQ(lits.size(), 2u);
    EXPECT_EQ(lits[0].first, 3);
    EXPECT_EQ(lits[0].second, "да\\\"");
    EXPECT_EQ(lits[1].second, "b");
}

}  // namespace

// The system's reasons for the common failures are in the run's language whatever the system
// speaks; the others are the system's own words.
TEST(SystemReason, CommonCasesInTheRunsLanguage) {
    const Lang before = CurrentLang();
    SetLang(Lang::Ru);
    EXPECT_EQ(SystemReasonText(ENOENT), "нет такого файла или устройства");
    EXPECT_EQ(SystemReasonText(EACCES), "доступ запрещен");
    EXPECT_EQ(SystemReasonText(EBUSY), "устройство занято");
    EXPECT_EQ(SystemReasonText(ENODEV), "нет такого устройства");
    SetLang(Lang::En);
    EXPECT_EQ(SystemReasonText(ENOENT), "no such file or directory");
    EXPECT_EQ(SystemReasonText(EACCES), "permission denied");
    EXPECT_EQ(SystemReasonText(EBUSY), "device or resource busy");
    EXPECT_EQ(SystemReasonText(ENODEV), "no such device");
    EXPECT_FALSE(HasCyrillic(SystemReasonText(EIO)));
    EXPECT_FALSE(SystemReasonText(EIO).empty());
    SetLang(before);
}
