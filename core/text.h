// Base descriptions are bytes. These turn them into UTF-8 for the screen: text
// that is already strictly valid UTF-8 stands as it is, anything else is read as
// Windows-1251, the code page in which older base files were written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The length of the strictly valid UTF-8 sequence that bytes start with, or 0
// when they start with none: a stray or cut byte, an overlong form, a surrogate,
// a code point past U+10FFFF. The one UTF-8 rule of the program.
std::size_t Utf8SequenceLength(std::string_view bytes);
bool IsStrictUtf8(std::string_view bytes);
// 0x98, which Windows-1251 leaves unassigned, becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);
// Decodes one description (or one result line) for display.
std::string DescriptionToUtf8(std::string_view bytes);
// Text for the screen, in which no file name or base text can drive a terminal
// or break the UTF-8 of the output: control characters as a backslash and three
// octal digits a byte (bytes 0-31 and 127, and the C1 controls U+0080-U+009F,
// which UTF-8 writes as 0xC2 0x80-0x9F), and each byte that is not part of
// strictly valid UTF-8 as \xNN, two upper-case hexadecimal digits. The
// backslash itself is left alone, and so is every other character.
std::string EscapeControls(std::string_view bytes);
// The same appended to out; text that needs no escaping is appended as it is.
void AppendEscaped(std::string& out, std::string_view bytes);
// Names as Windows takes and gives them, UTF-16. A lone surrogate, which a
// Windows name may hold, is written as the three bytes UTF-8 would give its
// code point, and read back so (WTF-8), so that every name Windows lists can
// be named to it again; any other byte that is not UTF-8 has no UTF-16 form
// and gives nothing.
std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view units);
// byte as two upper-case hexadecimal digits, as every \xNN and 0xHH of the
// programs writes it.
void AppendHex(std::string& out, unsigned char byte);

}  // namespace kelvane
