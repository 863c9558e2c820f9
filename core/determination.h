// A file's type from its head: the first four significant bytes (neither 0 nor
// blank), folded a-z -> A-Z, written as four three-digit decimal groups, looked up
// in the base from slot 1; the first signature that agrees at all twelve places
// wins ('?' agrees with any digit).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_access.h"
#include "type_base.h"

namespace kelvane {

inline constexpr int HeadLength = 4;
// The most ReadHead allocates: the buffer a head hidden behind zeros is read
// into, past its first few KiB. What a thread that checks files needs beside
// its stack.
inline constexpr std::size_t HeadReadBuffer = 1024 * 1024;
inline constexpr std::string_view UnknownFormat = "Неизвестный формат";

// The significant bytes in file order, with where each stood in the file. Places
// beyond Length are zero bytes, so a short file's code ends in "000" groups and
// nothing carries over between checks.
struct Head {
    std::array<unsigned char, HeadLength> Bytes{};
    std::array<std::uint64_t, HeadLength> Offsets{};
    int Length = 0;
    // Where reading ended when it found fewer than four: the file's end.
    std::uint64_t End = 0;
    // The source reported a size of 0 and was not read at all: an empty file,
    // or one of /proc that gives its size so.
    bool SizeZero = false;
};

using FileCode = std::string;  // twelve decimal digits

// Collects the head from any source, reading no further than its reported size
// (to its end for ByteSource::UnknownSize) and no further than the fourth
// significant byte. A source that ends before its reported size ends there: the
// head is what was read up to that point. A read that fails raises IOError.
Head ReadHead(ByteSource& source);
// Opens path for reading only and collects its head; IOError when it can't.
Head ReadHead(const std::string& path);

// The number of slot in table (1-based), or 0 for no match.
int SlotNumber(const cType* match, const TypeTable& table = TypeBase);

FileCode MakeFileCode(const Head& head);

// The first slot whose signature agrees with code, or nullptr.
const cType* FindType(std::string_view code, const TypeTable& table = TypeBase);

// code, one blank, then the description of the match or UnknownFormat.
std::string ResultLine(std::string_view code, const cType* match);

// The whole check of one file.
std::string DetermineType(const std::string& path, const TypeTable& table = TypeBase);

}  // namespace kelvane
