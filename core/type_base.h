// The signature base: a fixed table of MaxTypes entries, filled once from a text
// file and only read afterwards.
//
// Base file, one entry per line: characters 1-12 are the signature, character 13
// is a separator (ignored whatever it is), 14 to the end the description. Lines
// of 13 characters or fewer carry no entry. A line ends at LF; every CR in a line
// is dropped; a Ctrl-Z ends a line's text, and at the start of any line but the
// first it ends the file. A UTF-8 byte order mark at the very start is skipped.
// Lines become slots in file order, and that order is lookup order.
//
// Limits: a line's first MaxLineBytes bytes are read, and the rest of it up to
// its break is passed over, and no more than MaxBaseBytes of a source are read,
// so a base of any size and shape, or a stream without end, is read in bounded
// memory and time; descriptions are kept as they are read, NUL bytes included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_access.h"

namespace kelvane {

inline constexpr int MaxTypes = 5000;
inline constexpr int SignatureLength = 12;
inline constexpr std::string_view BaseFileName = "Types.dat";
// Far above any real description, and small enough that a base of 5000 such
// lines still fits in memory.
inline constexpr std::size_t MaxLineBytes = 64 * 1024;
// The most of a source that is read as a base: room for a full base of the
// longest lines, and an end to a stream that never ends.
inline constexpr std::uint64_t MaxBaseBytes = std::uint64_t{MaxTypes} * MaxLineBytes;

// One base entry. Text is bytes: the description is kept exactly as read, NUL
// bytes included. It lies in storage of the table that holds the entry, valid
// until that table is cleared or loaded again.
struct cType {
    std::array<char, SignatureLength> Signature{};  // zero bytes in an empty slot
    std::uint8_t SignatureLen = 0;
    std::string_view Description;

    bool InUse() const { return !Description.empty(); }
    std::string_view SignatureText() const { return {Signature.data(), SignatureLen}; }
};

// Slots 1..Count() are in use, the rest empty; the first empty slot ends the base.
class TypeTable {
public:
    TypeTable() = default;
    // Descriptions point into the table's own storage, so a copy would share it.
    TypeTable(const TypeTable&) = delete;
    TypeTable& operator=(const TypeTable&) = delete;

    // 1-based, as the base file's entries are counted.
    const cType& Slot(int number) const { return slots_[static_cast<std::size_t>(number - 1)]; }
    int Count() const { return count_; }

    // The line of the base file that slot number came from, counted from 1 by
    // the file's LFs, as an editor counts.
    int LineOf(int number) const { return lines_[static_cast<std::size_t>(number - 1)]; }

    void Clear();

    // A signature compiled for matching a code of twelve digits in one word: four
    // bits a place, '?' places masked out. A signature with any other character
    // can agree with no such code and carries OutsideDigits, a bit no code has.
    // Kept beside the slots, built as they are filled.
    struct Pattern {
        std::uint64_t value = 0, mask = 0;

        // Whether the code whose pattern's value is packed agrees at every place.
        bool Matches(std::uint64_t packed) const { return ((packed ^ value) & mask) == 0; }
        // Whether this pattern matches every code that later matches: at each
        // place it fixes, later fixes the same digit. Meant for signatures of
        // digits and '?' alone; one with OutsideDigits covers nothing of use.
        bool Covers(const Pattern& later) const
        {
            return (mask & ~later.mask) == 0 && ((value ^ later.value) & mask) == 0;
        }
    };
    static constexpr std::uint64_t OutsideDigits = std::uint64_t{1} << 63;
    // Every place of a code of twelve digits, as the mask of a pattern without '?'.
    static constexpr std::uint64_t AllPlaces = (std::uint64_t{1} << 4 * SignatureLength) - 1;
    // The pattern of exactly twelve characters: a signature, or a code to look
    // up (a code of digits only has the mask AllPlaces).
    static Pattern Compile(std::string_view twelve);
    const Pattern& PatternOf(int number) const { return patterns_[static_cast<std::size_t>(number - 1)]; }

private:
    friend void LoadTypeBase(TypeTable& table, ByteSource& source);

    // Stores the entry of a line of more than 13 characters, with a copy of its
    // description, while the table is not full.
    void Store(int line, std::string_view text);

    std::array<cType, MaxTypes> slots_{};
    std::array<Pattern, MaxTypes> patterns_{};
    std::array<int, MaxTypes> lines_{};
    int count_ = 0;
    // The bytes the descriptions point into: blocks that never move, the last
    // with textRoom_ bytes free from textFree_ on.
    std::vector<std::unique_ptr<char[]>> text_;
    char* textFree_ = nullptr;
    std::size_t textRoom_ = 0;
};

// The desktop program's base, the one table its windows share. Nothing of
// the core reaches for it: every call is given its table, and the
// command-line program and the library hold tables of their own. It stands in
// a unit of its own (desktop_base.cpp), which a program that never names it
// does not link.
extern TypeTable TypeBase;

// Loads the named file into table. False when it is no regular file (a folder,
// FIFO, device or broken link counts as missing, so start-up never blocks);
// IOError when it exists but can't be read, with the entries read before the
// failure kept. Which file a program loads: base_location.h.
bool LoadTypeBase(TypeTable& table, const std::string& path);
// Reads a base from any source to its end (or to the 5000th entry). Clears table
// first.
void LoadTypeBase(TypeTable& table, ByteSource& source);

// The entries of a base as the loader takes them, one at a time and in file
// order, for a reader that keeps none of them (a listing of a base of any
// size): visit gets each line of more than 13 characters, up to the
// MaxTypes-th, with its number and its text as BaseLine holds it, valid during
// the call. After the last entry a stream is read on to its end, no further
// than MaxBaseBytes, so that its writer is not cut off.
using BaseEntryVisitor = std::function<void(int line, std::string_view text)>;
void ReadBaseEntries(ByteSource& source, const BaseEntryVisitor& visit);
void LoadTypeBaseFromBytes(TypeTable& table, std::string_view bytes);

// One line of a base file exactly as the loader reads it: its number, counted
// from 1 by the LFs; its text, with every CR taken out and cut at its first
// Ctrl-Z and after MaxLineBytes bytes; whether that last cut took anything; and
// whether the Ctrl-Z left anything of the line unread but CRs and Ctrl-Zs.
struct BaseLine {
    int Number = 0;
    std::string_view Text;
    bool Cut = false;
    bool Marked = false;
};

// What reading a base to its end left unread, by the lines it lies in.
struct BaseRest {
    // The line in which reading stopped at MaxBaseBytes with more to come, or 0.
    int TruncatedAt = 0;
    // The line that a Ctrl-Z end mark starts, when anything but line breaks
    // follows it, or 0; and how many lines from that one on hold what is never
    // read, the last of them the last that holds anything.
    int MarkAt = 0;
    int UnreadAfterMark = 0;
};

// Visits the lines of a base file as the loader reads them: the byte order mark
// skipped, reading ended by a Ctrl-Z that starts any line but the first, or
// after MaxBaseBytes. The text is valid during the call only; visit returns
// false to stop, and what was left is then not looked for, though a stream is
// still read to its end as the loader reads it. After a Ctrl-Z end mark the
// rest is read on, to MaxBaseBytes, to say what it holds.
using BaseLineVisitor = std::function<bool(const BaseLine& line)>;
BaseRest ReadBaseLines(ByteSource& source, const BaseLineVisitor& visit);

// The entries in use, slots 1..Count() in order: what the listing shows.
std::span<const cType> ListTypeBase(const TypeTable& table);

}  // namespace kelvane
