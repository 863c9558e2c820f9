// Which base a run reads: --base PATH; else the first base of the search path
// (base_location.h), which leaves the current folder out. It is opened by the
// core's OpenBase, as the library opens a base named by its path.
#pragma once

#include <optional>
#include <string>

#include "base_location.h"

namespace kelvane::cli {

// The path to read, or nothing when no base is found. An explicit path is
// returned as it is, so that reading it reports what is wrong with it.
std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath);

}  // namespace kelvane::cli
