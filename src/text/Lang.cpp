/*
 * Keeps the process-wide language and maps names, locale values and the Windows display language
 * onto the two supported ones. SystemLang only proposes a language; CurrentLang changes when
 * SetLang is called.
 */
#include "text/Lang.h"

#include <atomic>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Relaxed order suffices: threads need a whole value here, and no other data is published through
// it.
std::atomic<Lang> g_lang{Lang::Ru};

bool StartsWith(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}

}  // namespace

void SetLang(Lang lang) {
    g_lang.store(lang, std::memory_order_relaxed);
}

Lang CurrentLang() {
    return g_lang.load(std::memory_order_relaxed);
}

// The comparison is exact: "en_GB" is cut to "en" and accepted, "EN" is not. Without a separator
// the whole name is compared.
std::optional<Lang> ParseLang(std::string_view name) {
    // A locale name: language, then '_', '.', '@' or '-' and whatever follows.
    const std::string_view language = name.substr(0, name.find_first_of("_.@-"));
    if (language == "ru") return Lang::Ru;
    if (language == "en") return Lang::En;
    return std::nullopt;
}

std::string_view LangCode(Lang lang) {
    return lang == Lang::En ? "en" : "ru";
}

Lang LangFromLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang) {
    std::string_view chosen;
    for (std::string_view value : {lcAll, lcMessages, lang}) {
        if (!value.empty()) {
            chosen = value;
            break;
        }
    }
    // "C.UTF-8" sets an encoding and names no language, so it counts like plain "C".
    if (chosen.empty() || chosen == "C" || chosen == "POSIX" || StartsWith(chosen, "C.")) return Lang::Ru;
    // Where Russian is the engineers' working language beside their own, the tool's own language
    // serves them better than English.
    const std::string_view language = chosen.substr(0, chosen.find_first_of("_.@-"));
    for (const std::string_view russianToo : {"ru", "uk", "be", "kk", "ky", "uz", "tg"})
        if (language == russianToo) return Lang::Ru;
    return Lang::En;
}

Lang SystemLang() {
#ifdef _WIN32
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
        case LANG_RUSSIAN:
        case LANG_UKRAINIAN:
        case LANG_BELARUSIAN:
        case LANG_KAZAK:
        case LANG_KYRGYZ:
        case LANG_UZBEK:
        case LANG_TAJIK:
            return Lang::Ru;
        default:
            return Lang::En;
    }
#else
    auto env = [](const char* name) -> std::string_view {
        const char* v = std::getenv(name);
        // getenv returns null for an unset name, and a string_view must not be built from null.
        return v ? v : "";
    };
    return LangFromLocale(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
#endif
}
