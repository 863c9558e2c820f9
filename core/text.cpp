/*
 * Tells UTF-8 from other bytes, turns Windows-1251 into UTF-8 and escapes control characters and
 * broken bytes. Utf8SequenceLength is the base: IsStrictUtf8 steps through a text with it, and
 * DescriptionToUtf8 falls back to Cp1251ToUtf8 when a step fails. AppendEscaped uses it to part
 * broken bytes, written in hexadecimal, from control characters, written in octal.
 */
#include "text.h"

#include <array>
#include <cstdint>

namespace kelvane {

// Returns 0 for empty, cut-off or malformed input, so a caller stepping by the result must test
// for 0 or it would never advance.
std::size_t Utf8SequenceLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    std::size_t extra;
    std::uint32_t cp;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only code points
    // past U+10FFFF, so they end in the last branch with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() <= extra)
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: 0xD0 0xB5 starts as 0x10 and becomes 0x400 | 0x35,
        // U+0435.
        cp = (cp << 6) | (s[k] & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

bool IsStrictUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

namespace {

// Windows-1251, bytes 0x80-0xFF. 0x98 has no character.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// cp must not exceed U+FFFF: the longest form written is three bytes, enough for each value of
// kCp1251High.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Byte 0xC0 picks index 64, U+0410, written as 0xD0 0x90; byte 0x98 comes out as U+FFFD.
        AppendUtf8(out, c < 0x80 ? c : kCp1251High[c - 0x80]);
    }
    return out;
}

std::string DescriptionToUtf8(std::string_view bytes)
{
    // One malformed sequence makes the whole text be read as Windows-1251, valid UTF-8 parts
    // included. Pure ASCII is the same either way.
    return IsStrictUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
}

namespace {

// How many bytes of a control character start at bytes[i]: 1 for C0 and DEL, 2
// for a C1 control, 0 for anything else.
std::size_t ControlAt(std::string_view bytes, std::size_t i)
{
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 32 || c == 127)
        return 1;
    // U+0080 to U+009F are encoded as 0xC2 and a byte from 0x80 to 0x9F; 0xC2 0xA0, the no-break
    // space, is no control.
    if (c == 0xC2 && i + 1 < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        return next >= 0x80 && next <= 0x9F ? 2 : 0;
    }
    return 0;
}

void AppendOctal(std::string& out, unsigned char c)
{
    out += '\\';
    // Three digits are written even for small values, so a digit that follows in the text stays
    // apart: 0x1B becomes \033.
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

void AppendHexEscape(std::string& out, unsigned char c)
{
    out += "\\x";
    AppendHex(out, c);
}

// Most names are printable ASCII throughout, and are so let through after one
// cheap look at each byte.
bool NeedsEscaping(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 32 && c < 127) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0 || ControlAt(bytes, i) != 0)
            return true;
        i += length;
    }
    return false;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view bytes)
{
    if (!NeedsEscaping(bytes)) {
        out.append(bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
            // Only one byte is consumed, so valid text after a broken lead is kept: 0xE2 before
            // "ok" gives \xE2ok.
            AppendHexEscape(out, static_cast<unsigned char>(bytes[i++]));
            continue;
        }
        if (ControlAt(bytes, i) == 0) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        // Both bytes of a C1 control are escaped: 0xC2 0x85 becomes \302\205.
        for (const std::size_t end = i + length; i < end; ++i)
            AppendOctal(out, static_cast<unsigned char>(bytes[i]));
    }
}

std::string EscapeControls(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    AppendEscaped(out, bytes);
    return out;
}

void AppendHex(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // byte is unsigned, which keeps this index within 0 to 15.
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace kelvane
