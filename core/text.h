// Base descriptions are bytes. These turn them into UTF-8 for the screen: text
// that is already strictly valid UTF-8 stands as it is, anything else is read as
// Windows-1251, the code page in which older base files were written.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

bool IsStrictUtf8(std::string_view bytes);
// 0x98, which Windows-1251 leaves unassigned, becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);
// Decodes one description (or one result line) for display.
std::string DescriptionToUtf8(std::string_view bytes);
// Bytes 0-31 and 127 as a backslash and three octal digits, so that no file name
// or base text can drive a terminal. The backslash itself is left alone.
std::string EscapeControls(std::string_view bytes);

}  // namespace kelvane
