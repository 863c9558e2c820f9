// kelvane-cli's JSON writer on its own: text escaped as the output promises
// (controls, U+2028/U+2029, bytes that are not UTF-8), names that are not
// UTF-8 with their bytes in base64, and the separators of nested objects and
// arrays.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json.h"

namespace kelvane::cli {
namespace {

// write holds a chain of writer calls, so one case can drive the writer in any way it likes. json
// is the whole expected output, compared byte for byte, including the single space after each
// colon and comma.
struct JsonCase {
    const char* name;
    std::function<void(JsonWriter&)> write;
    std::string json;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of a dump of the struct's bytes.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class Json : public ::testing::TestWithParam<JsonCase> {};

TEST_P(Json, IsWrittenAsPromised)
{
    std::string out;
    JsonWriter json(out);
    // The comparison runs while the writer is still alive and with no finishing call, so the text
    // must be complete in out as soon as the last chained call returns.
    GetParam().write(json);
    EXPECT_EQ(out, GetParam().json);
}

JsonCase Text(const char* name, std::string text, std::string json)
{
    // The lambda keeps its own copy of text because it runs long after this function has returned.
    return {name, [text](JsonWriter& w) { w.String(text); }, std::move(json)};
}

JsonCase NameOf(const char* name, std::string bytes, std::string json)
{
    return {name, [bytes](JsonWriter& w) { w.OpenObject().Name(bytes).CloseObject(); }, std::move(json)};
}

// A byte that can't be part of valid UTF-8 becomes one U+FFFD (EF BF BD) of its own: FF and the
// unfinished C3 give two, and so do both bytes of the overlong C0 AF. OtherControls passes its
// length, since a plain literal would end at the leading NUL.
INSTANTIATE_TEST_SUITE_P(
    Strings, Json,
    ::testing::Values(Text("Plain", "a b", R"("a b")"), Text("Empty", "", R"("")"),
                      Text("QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")"),
                      Text("ShortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"),
                      Text("OtherControls", std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"),
                      Text("C1Control", "\xC2\x85", R"("\u0085")"),
                      Text("NoBreakSpaceStays", "\xC2\xA0", "\"\xC2\xA0\""),
                      Text("LineAndParagraphSeparators", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"),
                      Text("CyrillicStays", "Программа", "\"Программа\""),
                      Text("BytesNotUtf8", "a\xFF\xC3", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""),
                      Text("OverlongForm", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"")),
    [](const auto& info) { return std::string(info.param.name); });

// FF is the bits 111111 11, filled up with zeros to 111111 110000, which is 63 and 48: "/w" and
// two pads. Three bytes fill four base64 digits exactly, so "YWL/" has none.
INSTANTIATE_TEST_SUITE_P(
    Names, Json,
    ::testing::Values(NameOf("Utf8NameHasNoBytes", "a.png", R"({"name": "a.png"})"),
                      NameOf("OneByteIsPadded", "\xFF", "{\"name\": \"\xEF\xBF\xBD\", \"name_bytes\": \"/w==\"}"),
                      NameOf("TwoBytesArePadded", "a\xFF", "{\"name\": \"a\xEF\xBF\xBD\", \"name_bytes\": \"Yf8=\"}"),
                      NameOf("ThreeBytesAreNot", "ab\xFF", "{\"name\": \"ab\xEF\xBF\xBD\", \"name_bytes\": \"YWL/\"}")),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Nesting, Json,
    ::testing::Values(
        JsonCase{"EmptyObjectAndArray",
                 [](JsonWriter& w) {
                     w.OpenObject().Key("a").OpenArray().CloseArray().Key("b").OpenObject().CloseObject().CloseObject();
                 },
                 R"({"a": [], "b": {}})"},
        JsonCase{"MembersAndItems",
                 [](JsonWriter& w) {
                     // 18446744073709551615 is the largest 64-bit unsigned value; a detour through
                     // a signed type or a double would change it.
                     w.OpenObject().Key("n").Number(18446744073709551615u).Key("t").Bool(true).Key("f").Bool(false);
                     // Raw text goes in unescaped but still counts as an item, so it gets its
                     // comma.
                     w.Key("z").Null().Key("list").OpenArray().Number(1).String("x").Raw(R"({"k": 2})").CloseArray();
                     w.CloseObject();
                 },
                 R"({"n": 18446744073709551615, "t": true, "f": false, "z": null, "list": [1, "x", {"k": 2}]})"},
        JsonCase{"ObjectsInAnArray",
                 [](JsonWriter& w) {
                     w.OpenArray();
                     // Each new object must begin without a comma before "i", although the array
                     // around it already needs one.
                     for (int i = 0; i < 3; ++i)
                         w.OpenObject()
                             .Key("i")
                             .Number(static_cast<std::uint64_t>(i))
                             .Key("e")
                             .OpenArray()
                             .CloseArray()
                             .CloseObject();
                     w.CloseArray();
                 },
                 R"([{"i": 0, "e": []}, {"i": 1, "e": []}, {"i": 2, "e": []}])"},
        JsonCase{"AfterAnInnerContainerTheOuterGoesOn",
                 [](JsonWriter& w) {
                     // "c" gets its comma only if the writer still knows, after two closings, that
                     // the outer object has a member.
                     w.OpenObject().Key("a").OpenObject().Key("b").OpenArray().Number(1).CloseArray().CloseObject();
                     w.Key("c").Number(2).CloseObject();
                 },
                 R"({"a": {"b": [1]}, "c": 2})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::cli
