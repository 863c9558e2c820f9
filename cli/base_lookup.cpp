#include "base_lookup.h"

#include "format.h"

namespace kelvane::cli {

std::optional<std::string> LocateBase(const std::optional<std::string>& explicitPath)
{
    if (explicitPath)
        return explicitPath;
    return FindBase(CurrentFolder::Skipped);
}

std::unique_ptr<ByteSource> OpenRunBase(const std::string& path)
{
    if (path == "-")
        return std::make_unique<InputFile>(InputFile::StandardInput());
    return OpenBase(path);
}

LoadedBase LoadBase(const std::optional<std::string>& explicitPath, TypeTable& table, Output& output)
{
    LoadedBase loaded{LocateBase(explicitPath), std::nullopt};
    if (!loaded.path) {
        output.Err(ProgramLine(BaseNotFound));
        return loaded;
    }
    try {
        const auto file = OpenRunBase(*loaded.path);
        LoadTypeBase(table, *file);
    } catch (const IOError& error) {
        output.Err(ErrorLine(*loaded.path, error.Precise()));
        loaded.exitStatus = UnreadableBase;
    }
    return loaded;
}

}  // namespace kelvane::cli
