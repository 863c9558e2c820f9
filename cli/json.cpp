/*
 * Appends JSON text to a string the caller owns. The separators are decided from two pieces of
 * state: a flag that a key has just been written, and one bit per open container that says whether
 * it holds something yet. Keys and values both pass through Next before they write, so the calls
 * must come in the order of the finished text. AppendJsonString does the escaping and works
 * without a writer.
 */
#include "json.h"

#include <cstdio>

#include "text.h"

namespace kelvane::cli {

namespace {

void AppendUnicodeEscape(std::string& out, unsigned value)
{
    // Six characters and the closing NUL; a value above 0xFFFF would need a fifth digit and be cut
    // off.
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

// U+FFFD, for each byte of a text that is not UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// The UTF-8 of U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR begins so;
// tools that split text at Unicode line ends would split a record there.
constexpr std::string_view kLineSeparatorsLead = "\xE2\x80";

void AppendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        // The highest six bits come first, the order in which the three bytes were packed.
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[(v >> shift) & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 0)
        return;
    // One or two bytes remain, and the missing low bits stay zero. The single byte 0xFF gives v =
    // 0xFF0000, digits 63 and 48, and so "/w==".
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += left == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        const auto c = static_cast<unsigned char>(text[0]);
        if (length == 0) {
            // Only one byte is dropped, so that reading resumes at the very next one and a
            // character that starts there is still found.
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendUnicodeEscape(out, c);
                else
                    out += static_cast<char>(c);
            }
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {
            AppendUnicodeEscape(out, static_cast<unsigned char>(text[1]));  // a C1 control
        } else if (length == 3 && text.starts_with(kLineSeparatorsLead) &&
                   (static_cast<unsigned char>(text[2]) == 0xA8 || static_cast<unsigned char>(text[2]) == 0xA9)) {
            AppendUnicodeEscape(out, 0x2000u + static_cast<unsigned char>(text[2]) - 0x80u);  // U+2028, U+2029
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
}

void JsonWriter::Next()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ == 0)
        return;
    // Depth 1 uses bit 0 and depth 64 bit 63; a deeper level would shift past the word.
    const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
    if ((filled_ & bit) != 0)
        out_ += ", ";
    filled_ |= bit;
}

JsonWriter& JsonWriter::Open(char bracket)
{
    Next();
    out_ += bracket;
    ++depth_;
    // An earlier sibling at this depth may have left its bit set, which would put a comma before
    // the first item here.
    filled_ &= ~(std::uint64_t{1} << (depth_ - 1));
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket)
{
    out_ += bracket;
    --depth_;
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key)
{
    Next();
    out_.append(1, '"').append(key).append("\": ");
    // The value that follows clears this in Next and so gets no comma between itself and its key.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text)
{
    Next();
    AppendJsonString(out_, text);
    return *this;
}

JsonWriter& JsonWriter::Number(std::uint64_t value)
{
    Next();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    Next();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() { return Raw("null"); }

JsonWriter& JsonWriter::Raw(std::string_view json)
{
    Next();
    out_ += json;
    return *this;
}

JsonWriter& JsonWriter::Name(std::string_view name, std::string_view key)
{
    Key(key).String(name);
    if (IsStrictUtf8(name))
        return *this;
    Key(std::string(key) + "_bytes");
    // The base64 goes straight to out_, so Next is called by hand; otherwise afterKey_ would stay
    // set and the next key would lose its comma.
    Next();
    out_ += '"';
    AppendBase64(out_, name);
    out_ += '"';
    return *this;
}

}  // namespace kelvane::cli
