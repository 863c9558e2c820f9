// Where a program finds its base when it is not told which. The places, in
// order:
//   Types.dat in the current folder (the desktop program only: its base has
//     always been the one of the folder it starts in);
//   $KELVANE_BASE;
//   $XDG_CONFIG_HOME/kelvane/Types.dat (~/.config/kelvane/Types.dat where
//     XDG_CONFIG_HOME is unset, empty or not an absolute path, and HOME is
//     an absolute path), on Windows %APPDATA%\kelvane\Types.dat;
//   /etc/kelvane/Types.dat, on Windows %ProgramData%\kelvane\Types.dat;
//   the base installed with the program, share/kelvane/Types.dat beside the
//     bin/ folder of the running executable, or, for the core built into the
//     library libkelvane, beside the lib/ folder of the library's own file,
//     since its callers may stand anywhere (the build puts a copy of the
//     shipped base at that place in the build tree, so a program run from
//     there finds it the same way and no path of the build is compiled in);
//     on Windows Types.dat in the folder of the program or the DLL itself, as
//     the portable zip holds them.
// The first place that holds a regular file (links followed) is the base, even
// when it then can't be read: a base that fails is reported, never passed over
// for the next one. Anything else at a place, a folder, a FIFO, a device or a
// broken link, counts as nothing there, so that finding a base never blocks.
//
// The variables are read as the system's secure_getenv reads them: a program
// that runs with more rights than the user who started it (setuid or setgid,
// or with file capabilities) finds them unset.
//
// The command-line program never looks in the current folder: a Types.dat put
// into a folder of uploads must not decide what the files beside it are.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_access.h"

namespace kelvane {

enum class CurrentFolder { Skipped, First };

// What every program says when no place holds a base.
inline constexpr std::string_view BaseNotFound = "Базы не найдены";

// The places in the order they are tried; a place whose variable is unset (or
// HOME, for the default of XDG_CONFIG_HOME, unset or relative) is left out.
std::vector<std::string> BaseSearchPath(CurrentFolder currentFolder);

// The first place holding a regular file, or nothing.
std::optional<std::string> FindBase(CurrentFolder currentFolder);

// The installed base beside the running executable (the library: beside the
// library), whether or not it is there.
std::optional<std::string> InstalledBaseLocation();

// Opens a base named by its path for reading to its end: a pipe or a FIFO
// waits for its writer and is read until the writer closes it; a device gives
// an empty base. IOError when it can't, "Is a folder" for a folder.
std::unique_ptr<ByteSource> OpenBase(const std::string& path);

}  // namespace kelvane
