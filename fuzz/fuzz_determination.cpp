// The bytes of a file checked against a base. The input is the base, the marker
// "\n==file==\n", then the file's content; without the marker the whole input is
// the file and a small built-in base is used. The head, the code, the lookup and
// the display texts are compared with plain slow versions of their rules; any
// difference aborts the run like a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "determination.h"
#include "fuzz_support.h"
#include "text.h"
#include "type_base.h"

namespace {

using namespace kelvane;
using fuzzing::DripSource;
using fuzzing::Require;

constexpr std::string_view kMarker = "\n==file==\n";
constexpr std::string_view kBuiltInBase =
    "077090?????? EXE\r\n"
    "137080078071 PNG\n"
    "080075003004 ZIP\n"
    "07?0???????? \xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0\n"
    "????????????\tanything\n";

// How much of the file is put through the display rules.
constexpr std::size_t kDisplayedBytes = 256;

// A file that was cut short after its size was taken: it reports more than it holds.
class CutSource final : public ByteSource {
public:
    CutSource(std::string_view bytes, std::uint64_t claimed) : inner_(bytes), claimed_(claimed) {}
    std::uint64_t Size() const override { return claimed_; }
    std::size_t Read(char* buffer, std::size_t n) override { return inner_.Read(buffer, n); }

private:
    MemorySource inner_;
    std::uint64_t claimed_;
};

Head SlowHead(std::string_view bytes)
{
    Head head;
    for (std::size_t i = 0; i < bytes.size() && head.Length < HeadLength; ++i) {
        if (bytes[i] != '\0' && bytes[i] != ' ') {
            head.Offsets[static_cast<std::size_t>(head.Length)] = i;
            head.Bytes[static_cast<std::size_t>(head.Length++)] = static_cast<unsigned char>(bytes[i]);
        }
    }
    head.End = head.Length < HeadLength ? bytes.size() : 0;
    return head;
}

// The bytes, where they stood, and where reading ended short of four.
bool SameHead(const Head& a, const Head& b)
{
    return a.Length == b.Length && a.End == b.End &&
           std::equal(a.Bytes.begin(), a.Bytes.begin() + a.Length, b.Bytes.begin()) &&
           std::equal(a.Offsets.begin(), a.Offsets.begin() + a.Length, b.Offsets.begin());
}

std::string SlowCode(const Head& head)
{
    std::string code;
    for (int i = 0; i < HeadLength; ++i) {
        unsigned value = i < head.Length ? head.Bytes[static_cast<std::size_t>(i)] : 0;
        if (value >= 'a' && value <= 'z')
            value -= 32;
        char group[4];
        std::snprintf(group, sizeof group, "%03u", value);
        code += group;
    }
    return code;
}

int FirstMatch(const TypeTable& table, std::string_view code)
{
    for (int i = 1; i <= table.Count(); ++i) {
        const std::string_view signature = table.Slot(i).SignatureText();
        bool agrees = true;
        for (std::size_t p = 0; p < SignatureLength && agrees; ++p)
            agrees = signature[p] == code[p] || signature[p] == '?';
        if (agrees)
            return i;
    }
    return 0;
}

// U+0080-U+009F as UTF-8 writes them.
bool IsC1At(std::string_view text, std::size_t i)
{
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// What the screen gets: valid UTF-8 always, unchanged when it was valid already,
// one character per byte otherwise; and after escaping, no control byte at all.
void RequireDisplayable(std::string_view bytes)
{
    const std::string shown = DescriptionToUtf8(bytes);
    Require(IsStrictUtf8(shown), "display text is valid UTF-8");
    if (IsStrictUtf8(bytes)) {
        Require(shown == bytes, "valid UTF-8 is shown as it is");
    } else {
        const auto characters = std::count_if(shown.begin(), shown.end(), [](char c) { return (c & 0xC0) != 0x80; });
        Require(static_cast<std::size_t>(characters) == bytes.size(), "each Windows-1251 byte is one character");
    }
    const std::string escaped = EscapeControls(shown);
    std::size_t controlBytes = 0;  // C0 and DEL one byte each, C1 two
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        if (c < 32 || c == 127)
            ++controlBytes;
        else if (IsC1At(shown, i))
            controlBytes += 2;
    }
    Require(escaped.size() == shown.size() + 3 * controlBytes, "each byte of a control becomes four characters");
    bool left = false;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto c = static_cast<unsigned char>(escaped[i]);
        left = left || c < 32 || c == 127 || IsC1At(escaped, i);
    }
    Require(!left, "no control is left after escaping");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The table is kept between runs with the bytes it was loaded from: most
    // inputs differ from the one before only in the file, and loading is then
    // the dearest part of a run (the loader has a target of its own).
    static const auto table = std::make_unique<TypeTable>();
    static std::optional<std::string> loaded;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t marker = input.find(kMarker);
    const std::string_view base = marker == std::string_view::npos ? kBuiltInBase : input.substr(0, marker);
    const std::string_view file = marker == std::string_view::npos ? input : input.substr(marker + kMarker.size());
    if (!loaded || *loaded != base) {
        LoadTypeBaseFromBytes(*table, base);
        loaded.emplace(base);
    }

    MemorySource source(file);
    const Head head = ReadHead(source);
    Require(SameHead(head, SlowHead(file)), "the head is the first four bytes that are neither 0 nor 32");

    // The reader takes a buffer of a megabyte for its third read on, which costs
    // a sanitized run more than all the rest: the second read is served whole,
    // so that a head within the first 4 KiB is read as from a file, in two.
    DripSource drip(file, 1 + size % 13, 1);
    Require(SameHead(ReadHead(drip), head), "the head does not depend on how the bytes arrive");

    CutSource cut(file, file.size() + 1 + size % 5000);
    const Head cutHead = ReadHead(cut);
    Require(SameHead(cutHead, head) && cutHead.End == head.End, "a cut file ends where its reads end");

    const FileCode code = MakeFileCode(head);
    Require(code == SlowCode(head), "three decimal digits per folded head byte");

    const cType* match = FindType(code, *table);
    const int expected = FirstMatch(*table, code);
    Require(expected == 0 ? match == nullptr : match == &table->Slot(expected), "the first agreeing slot is found");

    const std::string line = ResultLine(code, match);
    Require(line == code + " " + std::string(match != nullptr ? match->Description : UnknownFormat),
            "the result line is the code, a blank and the description");

    // The display rules hold byte by byte, so the start of the file tells as much
    // of them as all of it.
    RequireDisplayable(file.substr(0, kDisplayedBytes));
    RequireDisplayable(line);
    return 0;
}
