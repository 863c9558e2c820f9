/*
 * Converts between byte-string paths and std::filesystem paths, and takes absolute paths apart at
 * their root. The first group of definitions serves Windows, the second every other platform;
 * ParentFolder and SplitPath are common to both and rest on whichever group is compiled. Apart
 * from CurrentFolder, which asks the system, the functions work on the text alone and keep no
 * state.
 */
#include "paths.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "file_access.h"

namespace kelvane::platform {

namespace fs = std::filesystem;

#ifdef _WIN32

fs::path NativePath(std::string_view path)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

std::string PathBytes(const fs::path& path)
{
    const std::u8string bytes = path.u8string();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// std::filesystem takes "\\server\share" for a root name of "\\server" alone.
std::size_t RootLength(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':')
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return path.empty() || !IsSeparator(path[0]) ? 0 : 1;
    // In "\\server\share\docs" the search stops at index 8, then at 14, so the root is
    // "\\server\share" without a closing separator, unlike "C:\".
    std::size_t end = path.find_first_of("\\/", 2);  // after the server
    if (end == std::string_view::npos)
        return path.size();
    end = path.find_first_of("\\/", end + 1);  // after the share
    return end == std::string_view::npos ? path.size() : end;
}

// libstdc++'s current_path() goes through the C library's getcwd, which can't
// give a folder longer than MAX_PATH.
std::string CurrentFolder()
{
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0)
            ThrowWindowsError(GetLastError());
        // On success the length leaves out the terminating null, so it is below the buffer size;
        // otherwise it is the size needed, null included. The loop asks again because the folder
        // can change between two calls.
        if (length < folder.size()) {
            folder.resize(length);
            return PathBytes(fs::path(folder));
        }
        folder.resize(length);
    }
}

bool RootHolds(std::string_view root, std::string_view folder)
{
    if (folder.size() < root.size())
        return false;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (IsSeparator(root[i]) ? !IsSeparator(folder[i]) : FoldAscii(root[i]) != FoldAscii(folder[i]))
            return false;
    }
    // A root without a closing separator must end where a name ends, or "\\server\share" would
    // hold "\\server\share2".
    return root.empty() || IsSeparator(root.back()) || folder.size() == root.size() || IsSeparator(folder[root.size()]);
}

#else

fs::path NativePath(std::string_view path) { return fs::path(path); }

std::string PathBytes(const fs::path& path) { return path.string(); }

std::size_t RootLength(std::string_view path) { return !path.empty() && path.front() == '/' ? 1 : 0; }

bool RootHolds(std::string_view root, std::string_view folder)
{
    // The test below would refuse "/usr" here, since a name, not a separator, follows the root.
    if (root == "/")
        return true;
    return folder.compare(0, root.size(), root) == 0 && (folder.size() == root.size() || folder[root.size()] == '/');
}

std::string CurrentFolder()
{
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error)
        ThrowErrno(error.value());
    return PathBytes(current);
}

#endif

std::string ParentFolder(const std::string& folder)
{
    const std::size_t root = RootLength(folder);
    const std::size_t last = folder.find_last_of(Separator == '/' ? "/" : "\\/");
    // For "/usr" the last separator, at 0, belongs to the root of length 1, so the result is "/"
    // and not an empty string.
    if (folder.size() <= root || last == std::string::npos || last < root)
        return folder.substr(0, root);
    return folder.substr(0, last);
}

PathParts SplitPath(const std::string& path)
{
    const fs::path given = NativePath(path);
    return {given.has_parent_path() ? PathBytes(given.parent_path()) : std::string("."), PathBytes(given.filename())};
}

}  // namespace kelvane::platform
