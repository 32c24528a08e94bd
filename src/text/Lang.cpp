#include "text/Lang.h"

#include <atomic>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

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
    if (chosen.empty() || chosen == "C" || chosen == "POSIX" || StartsWith(chosen, "C.")) return Lang::Ru;
    return ParseLang(chosen) == Lang::Ru ? Lang::Ru : Lang::En;
}

Lang SystemLang() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Lang::Ru : Lang::En;
#else
    auto env = [](const char* name) -> std::string_view {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    return LangFromLocale(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
#endif
}
