// Which base a run reads: --base PATH; else the first base of the search path
// (base_location.h), which leaves the current folder out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "file_access.h"
#include "type_base.h"

namespace kelvane::cli {

// The path to read, or nothing when no base is found. An explicit path is
// returned as it is, so that reading it reports what is wrong with it.
std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath);

// Opens a base for reading to its end: a pipe or a FIFO waits for its writer and
// is read until the writer closes it; a device gives an empty base. IOError when
// it can't, "Is a folder" for a folder.
std::unique_ptr<ByteSource> OpenBase(const std::string& path);

}  // namespace kelvane::cli
