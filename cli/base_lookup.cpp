#include "base_lookup.h"

#include <string_view>

#include "base_location.h"

namespace kelvane::cli {

std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath)
{
    if (explicitPath)
        return explicitPath;
    return FindBase(CurrentFolder::Skipped);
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
