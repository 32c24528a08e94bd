#pragma once
// The language of every text the programs show. Russian is the source and the default; the
// language is chosen once at start (system, option or the application's setting) and read by
// every layer through the message catalogue.
#include <optional>
#include <string_view>

enum class Lang { Ru, En };

void SetLang(Lang lang);
Lang CurrentLang();

// "ru" / "en", also a locale name such as "ru_RU.UTF-8" or "en_GB"; anything else is no language.
std::optional<Lang> ParseLang(std::string_view name);
std::string_view LangCode(Lang lang);  // "ru", "en"

// What the system asks for: on POSIX the first set of LC_ALL, LC_MESSAGES, LANG (unset, "C" and
// "POSIX" keep Russian); on Windows the user's display language. Russian, Ukrainian, Belarusian,
// Kazakh, Kyrgyz, Uzbek and Tajik get Russian, any other language English.
Lang SystemLang();

// The decision from already-read locale values, in the order LC_ALL, LC_MESSAGES, LANG.
Lang LangFromLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);
