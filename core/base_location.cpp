#include "base_location.h"

#include <cstdlib>
#include <string_view>

#include "file_access.h"
#include "type_base.h"

namespace kelvane {

namespace {

std::string_view Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// XDG's rule: a relative or empty XDG_CONFIG_HOME is as good as unset.
std::optional<std::string> ConfigHome()
{
    if (const std::string_view config = Variable("XDG_CONFIG_HOME"); config.starts_with('/'))
        return std::string(config);
    if (const std::string_view home = Variable("HOME"); !home.empty())
        return std::string(home) + "/.config";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> InstalledBaseLocation()
{
    // Fixed by the build: the installed base relative to the installed bin/.
    static constexpr std::string_view kInstalledRelative = KELVANE_INSTALLED_DATA;
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    return exe.substr(0, slash + 1) + std::string(kInstalledRelative);
}

std::vector<std::string> BaseSearchPath(CurrentFolder currentFolder)
{
    std::vector<std::string> places;
    if (currentFolder == CurrentFolder::First)
        places.emplace_back(BaseFileName);
    if (const std::string_view named = Variable("KELVANE_BASE"); !named.empty())
        places.emplace_back(named);
    if (const auto config = ConfigHome())
        places.push_back(*config + "/kelvane/" + std::string(BaseFileName));
    places.push_back("/etc/kelvane/" + std::string(BaseFileName));
    if (auto installed = InstalledBaseLocation())
        places.push_back(std::move(*installed));
    return places;
}

std::optional<std::string> FindBase(CurrentFolder currentFolder)
{
    for (std::string& place : BaseSearchPath(currentFolder))
        if (IsRegularFile(place))
            return std::move(place);
    return std::nullopt;
}

}  // namespace kelvane
