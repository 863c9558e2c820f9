// An entry of the base as every output shows it: its description as UTF-8
// (text.h), and the MIME type and extensions of its tail (tail.h). The one
// place that makes them, for kelvane-cli's outputs and the library's results;
// each front then writes them its own way (escaped for a terminal, as JSON,
// as C strings).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "type_base.h"

namespace kelvane {

// The MIME type of a file that no entry names, or whose entry's tail names none.
inline constexpr std::string_view OctetStream = "application/octet-stream";

struct ShownEntry {
    std::string description;              // UTF-8, control characters as they are
    std::string mime;                     // OctetStream where the tail names none
    std::vector<std::string> extensions;  // without their dots, in order
};

// entry's texts; for nullptr, no entry matched: the description is
// UnknownFormat, the MIME type OctetStream, and there are no extensions.
ShownEntry ShowEntry(const cType* entry);

}  // namespace kelvane
