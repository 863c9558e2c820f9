// Paths as the browsing controls take them apart and put them together. Inside
// the program a path is a string of bytes: on Linux the file system's own
// bytes, separated by "/", the root "/"; on Windows UTF-8, separated by "\"
// ("/" is taken too), rooted at a drive ("C:\") or a share
// ("\\server\share"), and turned into the system's UTF-16 only at the
// boundary (here through std::filesystem, elsewhere in the core's file
// access). std::filesystem would read a narrow string on Windows as Latin-1,
// so every path goes to it and comes back through NativePath and PathBytes.
// Nothing here limits a path's length; on Windows the core opens paths longer
// than MAX_PATH.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvane::platform {

#ifdef _WIN32
inline constexpr char Separator = '\\';
#else
inline constexpr char Separator = '/';
#endif

std::filesystem::path NativePath(std::string_view path);
std::string PathBytes(const std::filesystem::path& path);

// The process's current folder. kelvane::IOError when it can't be told.
std::string CurrentFolder();

// The length of the root at the start of an absolute, normal path: "/" on
// Linux; "C:\" or "\\server\share" on Windows; 0 for a path without one.
std::size_t RootLength(std::string_view path);

// The folder above an absolute, normal folder; a root is its own.
std::string ParentFolder(const std::string& folder);

// The folder and the name of a path as the user names it: the folder is "."
// for a bare name, the name empty for a path that ends in a separator.
struct PathParts {
    std::string Folder;
    std::string Name;
};
PathParts SplitPath(const std::string& path);

// True when the absolute, normal folder lies at or under root; on Windows
// drive letters and share names in any case.
bool RootHolds(std::string_view root, std::string_view folder);

}  // namespace kelvane::platform
