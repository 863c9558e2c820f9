// Which base a run reads, and reading it: --base PATH ("-" is standard input,
// as for a FILE or a LIST); else the first base of the search path
// (base_location.h), which leaves the current folder out. A named base is
// opened by the core's OpenBase, as the library opens a base named by its
// path.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base_location.h"
#include "output.h"
#include "type_base.h"

namespace kelvane::cli {

// The path to read, or nothing when no base is found. An explicit path is
// returned as it is, so that reading it reports what is wrong with it.
std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath);

// The base at path, to be read to its end; "-" is standard input.
std::unique_ptr<ByteSource> OpenRunBase(const std::string& path);

// The exit status of a run whose base can't be read.
inline constexpr int UnreadableBase = 2;

struct LoadedBase {
    std::optional<std::string> path;  // none: no base was found
    std::optional<int> exitStatus;    // set when the run must end
};

// Hands the base of --base, or the one found, to read, saying so on output
// when none is found (the run goes on with an empty base) or it can't be read
// (read throws IOError).
LoadedBase ReadBase(const std::optional<std::string>& explicitPath, Output& output,
                    const std::function<void(ByteSource&)>& read);
// Reads it into table.
LoadedBase LoadBase(const std::optional<std::string>& explicitPath, TypeTable& table, Output& output);

}  // namespace kelvane::cli
