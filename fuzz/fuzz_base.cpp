// The bytes of a base file through the loader, the listing and the lookup. Beside
// the sanitizers, a few rules of the base are checked on every input; a broken
// one aborts the run like a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

struct SlowEntry {
    std::string signature, description;
    int line;
};

// The base file's rules byte by byte, as plainly as they can be written: the
// loader must give the same entries.
std::vector<SlowEntry> SlowLoad(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::vector<SlowEntry> entries;
    std::size_t i = 0;
    for (int number = 1; i < bytes.size() && entries.size() < MaxTypes; ++number) {
        if (number > 1 && bytes[i] == '\x1A')
            break;
        std::string text;
        bool marked = false;
        for (std::size_t raw = 0; i < bytes.size() && bytes[i] != '\n'; ++i, ++raw) {
            marked = marked || bytes[i] == '\x1A';
            if (!marked && raw < MaxLineBytes && bytes[i] != '\r')
                text += bytes[i];
        }
        ++i;  // the LF
        if (text.size() > SignatureLength + 1)
            entries.push_back({text.substr(0, SignatureLength), text.substr(SignatureLength + 1), number});
    }
    return entries;
}

bool SameAsSlow(const TypeTable& table, const std::vector<SlowEntry>& slow)
{
    if (static_cast<std::size_t>(table.Count()) != slow.size())
        return false;
    for (int i = 1; i <= table.Count(); ++i) {
        const SlowEntry& e = slow[static_cast<std::size_t>(i - 1)];
        if (table.Slot(i).SignatureText() != e.signature || table.Slot(i).Description != e.description ||
            table.LineOf(i) != e.line)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two full tables are too large for the stack; they are reloaded on every input.
    static const auto whole = std::make_unique<TypeTable>();
    static const auto dripped = std::make_unique<TypeTable>();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    LoadTypeBaseFromBytes(*whole, bytes);
    Require(whole->Count() >= 0 && whole->Count() <= MaxTypes, "at most MaxTypes entries");
    Require(SameAsSlow(*whole, SlowLoad(bytes)), "the loader reads the entries and lines the rules give");
    for (int i = 1; i <= whole->Count(); ++i) {
        const cType& slot = whole->Slot(i);
        Require(slot.SignatureLen == SignatureLength, "a loaded signature has twelve characters");
        Require(slot.InUse(), "slots 1..Count are in use");
        Require(slot.SignatureText().find_first_of("\n\r\x1A") == std::string_view::npos &&
                    slot.Description.find_first_of("\n\r\x1A") == std::string::npos,
                "no LF, CR or Ctrl-Z inside an entry");
    }
    if (whole->Count() < MaxTypes)
        Require(!whole->Slot(whole->Count() + 1).InUse(), "the slot after the last entry is empty");

    DripSource drip(bytes, 1 + size % 7);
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
