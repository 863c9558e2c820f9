/*
 * Cuts the last parenthesised group off a description and sorts its one or two parts into a MIME
 * type and extensions. ReadTail finds the group and tries the trimmed parts with IsMimeType and
 * ReadExtensions. When a part doesn't fit, a fresh empty Tail is returned, which drops any
 * extensions already collected.
 */
#include "tail.h"

namespace kelvane {

namespace {

constexpr std::string_view kNoExtension = "без расширения";

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsMimeName(std::string_view name)
{
    if (name.empty() || name.size() > 127)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // The symbols count only after the first character: "x-tar" passes, "-tar" does not.
        if (!alnum && (i == 0 || std::string_view("!#$&-^_.+").find(c) == std::string_view::npos))
            return false;
    }
    return true;
}

bool IsMimeType(std::string_view text)
{
    const std::size_t slash = text.find('/');
    return slash != std::string_view::npos && IsMimeName(text.substr(0, slash)) && IsMimeName(text.substr(slash + 1));
}

// False when text is no list of extensions; the extensions go to out.
bool ReadExtensions(std::string_view text, std::vector<std::string>& out)
{
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        if (item != kNoExtension) {
            // An empty item, such as the one after a trailing comma, fails the size test too.
            if (item.size() < 2 || item[0] != '.' || item.find_first_of(" \t\"\\") != std::string_view::npos)
                return false;
            out.emplace_back(item.substr(1));
        }
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

Tail ReadTail(std::string_view description)
{
    const std::string_view text = Trim(description);
    if (!text.ends_with(')'))
        return {};
    // The search starts left of the closing parenthesis. For a lone ")" the start wraps round to
    // npos, the search finds that same ")", and the next test rejects it.
    const std::size_t open = text.find_last_of("()", text.size() - 2);
    if (open == std::string_view::npos || text[open] != '(')
        return {};
    // In "x (.a)" open is 2 and the size 6, which leaves the two characters ".a".
    const std::string_view inside = text.substr(open + 1, text.size() - open - 2);
    const std::size_t semicolon = inside.find(';');
    const std::string_view first = Trim(inside.substr(0, semicolon));
    Tail tail;
    if (semicolon == std::string_view::npos) {
        if (IsMimeType(first))
            tail.mime = first;
        else if (!ReadExtensions(first, tail.extensions))
            return {};
        return tail;
    }
    const std::string_view second = Trim(inside.substr(semicolon + 1));
    if (second.find(';') != std::string_view::npos || !IsMimeType(second) || !ReadExtensions(first, tail.extensions))
        return {};
    tail.mime = second;
    return tail;
}

}  // namespace kelvane
