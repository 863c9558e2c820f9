// A file's type from its head: the first four significant bytes (neither 0 nor
// blank), folded a-z -> A-Z, written as four three-digit decimal groups, looked up
// in the base from slot 1; the first signature that agrees at all twelve places
// wins ('?' agrees with any digit).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
// Collects the head of file, opened from origin, as ReadingOf says
// (file_access.h): a stream is read past the size it reports, then to its end.
// Returns the text of a file that is not read, KindText's, with head left as
// it was; else nothing. A read that fails raises IOError.
std::optional<std::string_view> ReadFileHead(InputFile& file, Origin origin, Head& head);

FileCode MakeFileCode(const Head& head);

// The first slot whose signature agrees with code, or nullptr.
const cType* FindType(std::string_view code, const TypeTable& table);

// What naming a file found: its code and the first entry of the table that
// agrees with it, by its slot (1-based; 0: none) and itself (nullptr: none).
struct Identified {
    FileCode code;
    int slot = 0;
    const cType* entry = nullptr;
};

// The one way every program names a file: the code of its head, looked up in
// table. A head read by the caller's own rules (a stream read to its end, a
// file found in a walk) is named from the head; any other source is read by
// ReadHead first, which may raise IOError.
Identified Identify(const Head& head, const TypeTable& table);
Identified Identify(ByteSource& source, const TypeTable& table);

// code, one blank, then the description of the match or UnknownFormat.
std::string ResultLine(std::string_view code, const cType* match);

// The whole check of one file.
std::string DetermineType(const std::string& path, const TypeTable& table);

}  // namespace kelvane
