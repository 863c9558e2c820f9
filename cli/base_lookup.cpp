#include "base_lookup.h"

#include <string_view>

namespace kelvane::cli {

namespace {

// The source tree's base with the build tree it belongs to, fixed by the build.
constexpr std::string_view kSourceData = KELVANE_SOURCE_DATA;
constexpr std::string_view kBuildDir = KELVANE_BUILD_DIR;

bool IsInside(std::string_view path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

// The source tree's base serves only the build tree's executable: a copy of the
// program elsewhere must not come to depend on where it was built.
std::optional<std::string> BuildTreeBase()
{
    const std::string source(kSourceData);
    if (IsInside(ExecutablePath(), RealPath(std::string(kBuildDir))) && IsRegularFile(source))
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
    if (auto installed = InstalledBasePath())
        return installed;
    return BuildTreeBase();
}

std::unique_ptr<ByteSource> OpenBase(const std::string& path)
{
    // A device is read no further than the size it reports, as a checked file
    // is: /dev/null and /dev/zero alike give an empty base, where reading
    // /dev/zero to its end would never finish.
    if (IsDevice(path))
        return std::make_unique<MemorySource>(std::string_view());
    try {
        if (IsStream(path))
            return std::make_unique<InputFile>(InputFile::Stream(path));
        return std::make_unique<InputFile>(path);
    } catch (const IOError&) {
        if (IsFolder(path))
            throw IOError("Is a folder");
        throw;
    }
}

}  // namespace kelvane::cli
