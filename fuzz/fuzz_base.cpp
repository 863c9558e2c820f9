// The bytes of a base file through the loader, the listing and the lookup. Beside
// the sanitizers, a few rules of the base are checked on every input; a broken
// one aborts the run like a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "determination.h"
#include "fuzz_support.h"
#include "type_base.h"

namespace {

using namespace kelvane;
using fuzzing::DripSource;
using fuzzing::Require;

// Lookup the slow way: position by position, '?' on either side agreeing.
int FirstMatch(const TypeTable& table, std::string_view code)
{
    for (int i = 1; i <= table.Count(); ++i) {
        const std::string_view signature = table.Slot(i).SignatureText();
        bool agrees = true;
        for (std::size_t p = 0; p < SignatureLength && agrees; ++p)
            agrees = signature[p] == code[p] || signature[p] == '?' || code[p] == '?';
        if (agrees)
            return i;
    }
    return 0;
}

void RequireLookup(const TypeTable& table, std::string_view code)
{
    const int expected = FirstMatch(table, code);
    const cType* found = FindType(code, table);
    Require(expected == 0 ? found == nullptr : found == &table.Slot(expected), "the first agreeing slot is found");
}

bool SameEntries(const TypeTable& a, const TypeTable& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 1; i <= a.Count(); ++i) {
        if (a.Slot(i).SignatureText() != b.Slot(i).SignatureText() || a.Slot(i).Description != b.Slot(i).Description)
            return false;
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The base file's rules a line at a time, as plainly as they can be written:
// the loader must give the same entries, from the same lines.
bool SameAsSlow(const TypeTable& table, std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    static std::string text;  // kept between runs, as it is dear to make
    int entries = 0;
    for (int number = 1; !bytes.empty() && entries < MaxTypes; ++number) {
        if (number > 1 && bytes.front() == '\x1A')
            break;
        const std::size_t lf = bytes.find('\n');
        std::string_view raw = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        // Up to the first Ctrl-Z and the most of a line that is read, each CR left out.
        raw = raw.substr(0, std::min(raw.find('\x1A'), MaxLineBytes));
        text.assign(raw);
        if (raw.find('\r') != std::string_view::npos)
            std::erase(text, '\r');
        if (text.size() <= SignatureLength + 1)
            continue;
        if (++entries > table.Count())
            return false;
        const std::string_view entry = text;
        if (table.Slot(entries).SignatureText() != entry.substr(0, SignatureLength) ||
            table.Slot(entries).Description != entry.substr(SignatureLength + 1) || table.LineOf(entries) != number)
            return false;
    }
    return entries == table.Count();
}

bool HoldsAny(std::string_view text, std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [text](char c) { return text.find(c) != std::string_view::npos; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two full tables are too large for the stack. They are kept between runs
    // and loaded again from each input, as a load clears only the slots in use.
    static const auto whole = std::make_unique<TypeTable>();
    static const auto dripped = std::make_unique<TypeTable>();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    LoadTypeBaseFromBytes(*whole, bytes);
    Require(whole->Count() >= 0 && whole->Count() <= MaxTypes, "at most MaxTypes entries");
    Require(SameAsSlow(*whole, bytes), "the loader reads the entries and lines the rules give");
    for (int i = 1; i <= whole->Count(); ++i) {
        const cType& slot = whole->Slot(i);
        Require(slot.SignatureLen == SignatureLength, "a loaded signature has twelve characters");
        Require(slot.InUse(), "slots 1..Count are in use");
        Require(!HoldsAny(slot.SignatureText(), "\n\r\x1A") && !HoldsAny(slot.Description, "\n\r\x1A"),
                "no LF, CR or Ctrl-Z inside an entry");
    }
    if (whole->Count() < MaxTypes)
        Require(!whole->Slot(whole->Count() + 1).InUse(), "the slot after the last entry is empty");

    // Pieces of 1 to 31 bytes: every line break, mark and byte order mark
    // falls across a read in some runs.
    DripSource drip(bytes, 1 + size % 31);
    LoadTypeBase(*dripped, drip);
    Require(SameEntries(*whole, *dripped), "the entries do not depend on how the bytes arrive");

    const auto listing = ListTypeBase(*whole);
    Require(listing.size() == static_cast<std::size_t>(whole->Count()) &&
                (listing.empty() || listing.data() == &whole->Slot(1)),
            "the listing is the entries in use");

    // Each entry's own signature made into a code finds that entry or an earlier one.
    const int probes = std::min(whole->Count(), 64);
    for (int i = 1; i <= probes; ++i) {
        std::string code(whole->Slot(i).SignatureText());
        const bool pattern = std::all_of(code.begin(), code.end(), [](char c) { return IsDigit(c) || c == '?'; });
        std::replace(code.begin(), code.end(), '?', '7');
        RequireLookup(*whole, code);
        if (pattern) {
            const cType* found = FindType(code, *whole);
            Require(found != nullptr && found <= &whole->Slot(i), "a signature finds its own entry or an earlier one");
        }
    }
    // And the code of the input itself taken as a file.
    MemorySource file(bytes);
    RequireLookup(*whole, MakeFileCode(ReadHead(file)));
    Require(FindType(bytes.substr(0, 11), *whole) == nullptr, "a code that is not twelve characters finds nothing");
    return 0;
}
