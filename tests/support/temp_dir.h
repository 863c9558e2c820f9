// A scratch folder per test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace kelvane::testing {

#ifdef _WIN32
// A folder and everything in it, by its \\?\ path, so that long paths and
// reserved names (CON, nul.txt, "dot.") go too; read-only entries are made
// writable first, a link is removed as itself. std::filesystem::remove_all
// gives up on such trees under wine, and once in a while loops on them.
// Gives up on what can't be removed, and goes on with the rest.
inline void RemoveTree(const std::wstring& verbatim)
{
    WIN32_FIND_DATAW entry;
    const HANDLE find =
        ::FindFirstFileExW((verbatim + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = verbatim + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const DWORD attributes = entry.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                ::DeleteFileW(path.c_str());
            else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                ::RemoveDirectoryW(path.c_str());
            else
                RemoveTree(path);
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::SetFileAttributesW(verbatim.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(verbatim.c_str());
}

// Windows' C library has no mkdtemp: a new folder in the temporary folder,
// named prefix and a random number that no one holds yet.
inline std::filesystem::path NewScratchFolder(const std::string& prefix)
{
    std::random_device random;
    for (int tries = 0;; ++tries) {
        const auto candidate = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(candidate))
            return candidate;
        if (tries == 100)
            throw std::runtime_error("no scratch folder could be made");
    }
}

inline std::wstring VerbatimPath(const std::filesystem::path& path)
{
    std::error_code ignored;
    const std::wstring full = std::filesystem::absolute(path, ignored).wstring();
    return full.starts_with(L"\\\\?\\") ? full : L"\\\\?\\" + full;
}
#endif

class TempDir {
public:
    TempDir()
    {
#ifdef _WIN32
        path_ = NewScratchFolder("kelvane-test-");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    ~TempDir()
    {
#ifdef _WIN32
        RemoveTree(VerbatimPath(path_));
#else
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
#endif
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / std::string(name)).string(); }

    // Writes bytes exactly as given and returns the file's path.
    std::string Write(std::string_view name, std::string_view bytes) const
    {
        const std::string file = *this / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace kelvane::testing
