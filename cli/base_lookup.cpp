#include "base_lookup.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace kelvane::cli {

namespace {

// Paths fixed by the build: the installed base relative to the installed
// executable, and the source tree's base with the build tree it belongs to.
constexpr std::string_view kInstalledRelative = KELVANE_INSTALLED_DATA;
constexpr std::string_view kSourceData = KELVANE_SOURCE_DATA;
constexpr std::string_view kBuildDir = KELVANE_BUILD_DIR;

std::string ExecutablePath()
{
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    ::free(resolved);
    return result;
}

bool IsInside(std::string_view path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

std::optional<std::string> InstalledBase()
{
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    std::string installed = exe.substr(0, slash + 1);
    installed += kInstalledRelative;
    if (IsRegularFile(installed))
        return installed;
    // The source tree's base serves only the build tree's executable: a copy of
    // the program elsewhere must not come to depend on where it was built.
    const std::string source(kSourceData);
    if (IsInside(exe, RealPath(std::string(kBuildDir))) && IsRegularFile(source))
        return source;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath)
{
    if (explicitPath)
        return explicitPath;
    if (IsRegularFile(std::string(BaseFileName)))
        return std::string(BaseFileName);
    return InstalledBase();
}

std::unique_ptr<ByteSource> OpenBase(const std::string& path)
{
    // A device is read no further than the size it reports, as a checked file
    // is: /dev/null and /dev/zero alike give an empty base, where reading
    // /dev/zero to its end would never finish and never find a line break.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        return std::make_unique<MemorySource>(std::string_view());
    try {
        auto file = std::make_unique<InputFile>(path);
        if (!file->IsRegular())
            file->SetBlocking();
        return file;
    } catch (const IOError&) {
        if (IsFolder(path))
            throw IOError("Is a folder");
        throw;
    }
}

}  // namespace kelvane::cli
