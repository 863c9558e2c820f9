/*
 * Picks the base's path, then opens it as a byte source.
 */
#include "base_lookup.h"

namespace kelvane::cli {

std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath)
{
    // Even an empty path counts as given.
    if (explicitPath)
        return explicitPath;
    return FindBase(CurrentFolder::Skipped);
}

std::unique_ptr<ByteSource> OpenRunBase(const std::string& path)
{
    // Only the exact "-" matches; "./-" goes to OpenBase.
    if (path == "-")
        return std::make_unique<InputFile>(InputFile::StandardInput());
    return OpenBase(path);
}

}  // namespace kelvane::cli
