// Which base a run reads: --base PATH ("-" is standard input, as for a FILE or
// a LIST); else the first base of the search path (base_location.h), which
// leaves the current folder out. A named base is opened by the core's
// OpenBase, as the library opens a base named by its path.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base_location.h"

namespace kelvane::cli {

// The path to read, or nothing when no base is found. An explicit path is
// returned as it is, so that reading it reports what is wrong with it.
std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath);

// The base at path, to be read to its end; "-" is standard input.
std::unique_ptr<ByteSource> OpenRunBase(const std::string& path);

}  // namespace kelvane::cli
