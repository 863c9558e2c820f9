#include "base_lookup.h"

namespace kelvane::cli {

std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath)
{
    if (explicitPath)
        return explicitPath;
    return FindBase(CurrentFolder::Skipped);
}

}  // namespace kelvane::cli
