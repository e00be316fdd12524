// Whether a host file already holds one of the install's entries, told by
// the entry's own marker instead of by its exact text: a host update or the
// user may have re-indented an entry, and a second copy of it would break the
// page (two options, two containers with one id, the listener registered
// twice). Text inside comments counts like any other.
#include "installer.hpp"

#include <cctype>
#include <string_view>

namespace inst {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Calls seen(tag, attribute, value) for every attribute of every start tag,
// read as a browser reads them: names in any letter case, values in double or
// single quotes or bare, any spacing around the `=`. True as soon as seen() is.
template <class Seen>
bool any_attribute(std::string_view html, Seen seen) {
    std::size_t i = 0;
    const std::size_t n = html.size();
    while ((i = html.find('<', i)) != std::string_view::npos) {
        ++i;
        if (i >= n || !std::isalpha(static_cast<unsigned char>(html[i]))) continue;
        const std::size_t tag_start = i;
        while (i < n && !is_space(html[i]) && html[i] != '>' && html[i] != '/') ++i;
        const std::string_view tag = html.substr(tag_start, i - tag_start);
        for (;;) {
            while (i < n && (is_space(html[i]) || html[i] == '/')) ++i;
            if (i >= n || html[i] == '>') break;
            const std::size_t name_start = i;
            while (i < n && !is_space(html[i]) && html[i] != '>' && html[i] != '/' && html[i] != '=') ++i;
            if (i == name_start) ++i;  // a stray '=': not a name, step over it
            const std::string_view name = html.substr(name_start, i - name_start);
            std::size_t j = i;
            while (j < n && is_space(html[j])) ++j;
            std::string_view value;
            if (j < n && html[j] == '=') {
                ++j;
                while (j < n && is_space(html[j])) ++j;
                if (j < n && (html[j] == '"' || html[j] == '\'')) {
                    const std::size_t close = html.find(html[j], j + 1);
                    const std::size_t end = close == std::string_view::npos ? n : close;
                    value = html.substr(j + 1, end - j - 1);
                    i = end == n ? n : end + 1;
                } else {
                    const std::size_t value_start = j;
                    while (j < n && !is_space(html[j]) && html[j] != '>') ++j;
                    value = html.substr(value_start, j - value_start);
                    i = j;
                }
            }
            if (seen(tag, name, value)) return true;
        }
    }
    return false;
}

bool is_identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// `rest` starts with `word`; what follows it is left in `rest`.
bool take(std::string_view& rest, std::string_view word) {
    if (rest.substr(0, word.size()) != word) return false;
    rest.remove_prefix(word.size());
    return true;
}

}  // namespace

bool has_drop_down_entry(std::string_view html) {
    return any_attribute(html, [](std::string_view tag, std::string_view name, std::string_view value) {
        return same_letters(tag, "option") && same_letters(name, "value") && value == "Tollgrave";
    });
}

bool has_progression_container(std::string_view html) {
    return any_attribute(html, [](std::string_view, std::string_view name, std::string_view value) {
        return same_letters(name, "id") && value == "Tollgrave-progs-container";
    });
}

bool has_registration_call(std::string_view js) {
    // A line that holds the call alone: `toggleTollgraveOptions();`, spaced in
    // any way, the semicolon optional, a line comment after it allowed.
    std::size_t start = 0;
    while (start <= js.size()) {
        std::size_t end = js.find('\n', start);
        if (end == std::string_view::npos) end = js.size();
        std::string_view rest = trimmed(js.substr(start, end - start));
        if (take(rest, "toggleTollgraveOptions")) {
            rest = trimmed(rest);
            if (take(rest, "(")) {
                rest = trimmed(rest);
                if (take(rest, ")")) {
                    rest = trimmed(rest);
                    if (take(rest, ";")) rest = trimmed(rest);
                    if (rest.empty() || rest.substr(0, 2) == "//") return true;
                }
            }
        }
        start = end + 1;
    }
    return false;
}

bool has_toggle_function(std::string_view js) {
    // `function toggleTollgraveOptions`, as its own words.
    constexpr std::string_view keyword = "function";
    constexpr std::string_view name = "toggleTollgraveOptions";
    for (std::size_t i = js.find(keyword); i != std::string_view::npos; i = js.find(keyword, i + 1)) {
        if (i > 0 && is_identifier_char(js[i - 1])) continue;
        std::size_t j = i + keyword.size();
        if (j >= js.size() || !is_space(js[j])) continue;
        while (j < js.size() && is_space(js[j])) ++j;
        if (js.substr(j, name.size()) != name) continue;
        j += name.size();
        if (j == js.size() || !is_identifier_char(js[j])) return true;
    }
    return false;
}

}  // namespace inst
