#pragma once
// One message of the catalogue: its Russian text (the source, as the programs have always shown it)
// and its English text. Arguments go where the text says %1 ... %9, so a translation may put them in
// another order. Each layer has its own id enum (text/<Layer>Msg.h) and its entries in
// text/catalogue/<layer>.def; Text(id, args...) gives the message in the current language.
#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/Lang.h"

struct MessageText {
    std::string_view ru;
    std::string_view en;
    std::string_view in(Lang lang) const { return lang == Lang::En ? en : ru; }
};

// Puts args[N-1] in place of each %N (N = 1..9, N <= args.size()); everything else stays as it is.
// (Not named FormatMessage: windows.h makes that a macro for its own function.)
std::string PlaceArguments(std::string_view pattern, std::span<const std::string> args);

inline std::string ArgText(std::string_view s) {
    return std::string(s);
}
inline std::string ArgText(const std::string& s) {
    return s;
}
inline std::string ArgText(const char* s) {
    return s ? s : "";
}
template <std::integral I>
std::string ArgText(I value) {
    return std::to_string(value);
}

template <class Id>
concept MessageId = requires(Id id) {
    { Lookup(id) } -> std::same_as<MessageText>;
};

template <MessageId Id, class... Args>
std::string TextIn(Lang lang, Id id, const Args&... args) {
    const std::string_view pattern = Lookup(id).in(lang);
    if constexpr (sizeof...(Args) == 0) {
        return std::string(pattern);
    } else {
        const std::string texts[] = {ArgText(args)...};
        return PlaceArguments(pattern, texts);
    }
}

template <MessageId Id, class... Args>
std::string Text(Id id, const Args&... args) {
    return TextIn(CurrentLang(), id, args...);
}

// Every entry of the catalogue, for the checks of its completeness.
struct CatalogueEntry {
    std::string_view layer;
    std::string_view id;
    MessageText text;
};
std::vector<CatalogueEntry> AllMessages();
