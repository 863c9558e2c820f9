#include "base_location.h"

#include <cerrno>
#include <string_view>

#include "file_access.h"
#include "type_base.h"

namespace kelvane {

namespace {

#ifdef _WIN32
// The user's roaming folder, then the machine's, as Windows programs keep
// their settings.
void AddConfiguredPlaces(std::vector<std::string>& places)
{
    for (const char* variable : {"APPDATA", "ProgramData"})
        if (const std::string folder = EnvironmentValue(variable); !folder.empty())
            places.push_back(folder + "\\kelvane\\" + std::string(BaseFileName));
}
#else
// XDG's rule: a relative or empty XDG_CONFIG_HOME is as good as unset. So is a
// relative HOME, which would name a folder below wherever the program stands.
std::optional<std::string> ConfigHome()
{
    if (const std::string config = EnvironmentValue("XDG_CONFIG_HOME"); config.starts_with('/'))
        return config;
    if (const std::string home = EnvironmentValue("HOME"); home.starts_with('/'))
        return home + "/.config";
    return std::nullopt;
}

void AddConfiguredPlaces(std::vector<std::string>& places)
{
    if (const auto config = ConfigHome())
        places.push_back(*config + "/kelvane/" + std::string(BaseFileName));
    places.push_back("/etc/kelvane/" + std::string(BaseFileName));
}
#endif

// The file whose folder the installed base is found from: the running
// executable, or the shared library that this code is built into.
std::string AnchorFile()
{
#ifdef KELVANE_INSTALLED_FROM_LIBRARY
    static const char kInLibrary = 0;
    return ModuleFile(&kInLibrary);
#else
    return ExecutablePath();
#endif
}

}  // namespace

std::optional<std::string> InstalledBaseLocation()
{
    // Fixed by the build: the installed base relative to the installed bin/
    // (lib/ for the library).
    static constexpr std::string_view kInstalledRelative = KELVANE_INSTALLED_DATA;
    const std::string anchor = AnchorFile();
    const std::size_t slash = anchor.find_last_of(PathSeparators);
    if (slash == std::string::npos)
        return std::nullopt;
    // The anchor has its links resolved, so each leading ".." of the
    // relative path takes a folder off the anchor's by name alone, and the
    // path is shown as it is meant, without them.
    std::string folder = anchor.substr(0, slash);
    std::string_view relative = kInstalledRelative;
    for (std::size_t up; relative.starts_with("../") && (up = folder.rfind('/')) != std::string::npos;) {
        folder.erase(up);
        relative.remove_prefix(3);
    }
    return folder + anchor[slash] + std::string(relative);  // the anchor's own separator
}

std::vector<std::string> BaseSearchPath(CurrentFolder currentFolder)
{
    std::vector<std::string> places;
    if (currentFolder == CurrentFolder::First)
        places.emplace_back(BaseFileName);
    if (std::string named = EnvironmentValue("KELVANE_BASE"); !named.empty())
        places.push_back(std::move(named));
    AddConfiguredPlaces(places);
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

std::unique_ptr<ByteSource> OpenBase(const std::string& path)
{
    // A device is read no further than the size it reports, as a checked file
    // is: /dev/null and /dev/zero alike give an empty base, where reading
    // /dev/zero to its end would never finish.
    if (const FileKind kind = KindOf(path); kind == FileKind::CharacterDevice || kind == FileKind::BlockDevice)
        return std::make_unique<MemorySource>(std::string_view());
    return std::make_unique<InputFile>(OpenToTheEnd(path));
}

}  // namespace kelvane
