/*
 * Checks how raw bytes become text that can be shown. Strict validation tells UTF-8 from other
 * bytes, decoding keeps valid UTF-8 and reads the rest as Windows-1251, and escaping turns control
 * characters into octal and invalid bytes into hex.
 */
#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace kelvane {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class StrictUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(StrictUtf8, Judges) { EXPECT_EQ(IsStrictUtf8(GetParam().bytes), GetParam().valid); }

// The rejected sequences include C0 AF, a two-byte form of U+002F, ED A0 80, the surrogate U+D800,
// and F4 90 80 80, which is U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StrictUtf8,
    ::testing::Values(Utf8Case{"Ascii", "PNG image", true}, Utf8Case{"Russian", "Изображение", true},
                      Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true}, Utf8Case{"Empty", "", true},
                      Utf8Case{"Cp1251Russian", "\xC8\xE7\xEE\xE1\xF0\xE0\xE6\xE5\xED\xE8\xE5", false},
                      Utf8Case{"Overlong", "\xC0\xAF", false}, Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", false}, Utf8Case{"Truncated", "ab\xD0", false},
                      Utf8Case{"StrayContinuation", "\x80", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, ValidUtf8StandsAsItIs) { EXPECT_EQ(DescriptionToUtf8("Архив ZIP"), "Архив ZIP"); }

TEST(Decoding, OtherBytesAreWindows1251)
{
    EXPECT_EQ(DescriptionToUtf8("\xC0\xF0\xF5\xE8\xE2 ZIP"), "Архив ZIP");
    // These three lie outside the run C0-FF that maps to А-я by a constant offset, so they need
    // their own mappings.
    EXPECT_EQ(DescriptionToUtf8("\xA8\xB8\xB9"), "Ёё№");
    // Windows-1251 assigns no character to 0x98.
    EXPECT_EQ(DescriptionToUtf8("x\x98y"), "x\xEF\xBF\xBDy");  // U+FFFD
}

TEST(Escaping, ControlBytesBecomeOctal)
{
    EXPECT_EQ(EscapeControls("a\tb"), "a\\011b");
    EXPECT_EQ(EscapeControls("\x1B[31mred"), "\\033[31mred");
    // The explicit length keeps the leading NUL, which would otherwise end the string.
    EXPECT_EQ(EscapeControls(std::string("\0\n\x7F", 3)), "\\000\\012\\177");
    EXPECT_EQ(EscapeControls("back\\slash и Юникод"), "back\\slash и Юникод");
}

// U+0080-U+009F, CSI and OSC among them, drive a terminal as ESC does. Only the
// UTF-8 form of those code points is one: 0x9F inside "П" (D0 9F) is not.
TEST(Escaping, C1ControlsBecomeOctal)
{
    // The literal is split because a hex escape takes in every hex digit after it, here the 3 and
    // 1.
    EXPECT_EQ(EscapeControls("\xC2\x9B"
                             "31m"),
              "\\302\\233"
              "31m");
    EXPECT_EQ(EscapeControls("a\xC2\x9D"
                             "0;x\xC2\x9C"),
              "a\\302\\235"
              "0;x\\302\\234");
    EXPECT_EQ(EscapeControls("\xC2\x80\xC2\x9F"), "\\302\\200\\302\\237");
    // U+00A0 is the first code point past the range, so it stays.
    EXPECT_EQ(EscapeControls("ПРИ\xC2\xA0"), "ПРИ\xC2\xA0");
}

// So that the text is UTF-8 whatever the name holds; a backslash stays as it is.
TEST(Escaping, BytesThatAreNotUtf8BecomeHex)
{
    EXPECT_EQ(EscapeControls("a\xFF"), "a\\xFF");
    EXPECT_EQ(EscapeControls("a\\xFF"), "a\\xFF");
    EXPECT_EQ(EscapeControls("ПРИ\xC2"), "ПРИ\\xC2");
    // Each byte of a bad sequence is escaped separately, and the valid text around it is kept.
    EXPECT_EQ(EscapeControls("\xC0\xAF/\xED\xA0\x80я"), "\\xC0\\xAF/\\xED\\xA0\\x80я");
    EXPECT_EQ(EscapeControls("\xC8\xE7\tx"), "\\xC8\\xE7\\011x");
}

}  // namespace
}  // namespace kelvane
