// A file's type from its head: the first four significant bytes (neither 0 nor
// blank), folded a-z -> A-Z, written as four three-digit decimal groups, looked up
// in the base from slot 1; the first signature that agrees at all twelve places
// wins ('?' agrees with any digit).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_access.h"
#include "type_base.h"

namespace kelvane {

inline constexpr int HeadLength = 4;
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
};

using FileCode = std::string;  // twelve decimal digits

// Collects the head from any source, reading no further than its reported size
// (to its end for ByteSource::UnknownSize) and no further than the fourth
// significant byte. A source that ends before its reported size ends there: the
// head is what was read up to that point. A read that fails raises IOError.
Head ReadHead(ByteSource& source);
// Opens path for reading only and collects its head; IOError when it can't.
Head ReadHead(const std::string& path);
// The head of a file named by the user, as kelvane-cli reads a FILE and the
// library a path: a regular file (or what can't be told) is read up to its
// head; a FIFO or a pipe is read as a stream, waited for, up to its head and
// then to its end, so that its writer is not cut off; a device or a socket is
// not read. Returns nothing with head filled, or the KindMessage of what is
// not read.
std::optional<std::string_view> ReadNamedHead(InputFile& file, Head& head);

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
