/*
 * Finds, opens and reads the base of a run: LoadBase gives ReadBase a callback that fills the
 * table, and ReadBase settles the path, opens the source and runs the callback on it.
 */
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

LoadedBase ReadBase(const std::optional<std::string>& explicitPath, Output& output,
                    const std::function<void(ByteSource&)>& read)
{
    LoadedBase loaded{LocateBase(explicitPath), std::nullopt};
    if (!loaded.path) {
        output.Err(ProgramLine(BaseNotFound));
        return loaded;
    }
    // Opening is inside the try too, so an IOError from the open or from the read gives the same
    // error line and exit status.
    try {
        const auto file = OpenRunBase(*loaded.path);
        read(*file);
    } catch (const IOError& error) {
        output.Err(ErrorLine(*loaded.path, error.Precise()));
        loaded.exitStatus = UnreadableBase;
    }
    return loaded;
}

LoadedBase LoadBase(const std::optional<std::string>& explicitPath, TypeTable& table, Output& output)
{
    // Capturing table by reference is enough, since ReadBase calls read before it returns and
    // doesn't keep it.
    return ReadBase(explicitPath, output, [&table](ByteSource& source) { LoadTypeBase(table, source); });
}

}  // namespace kelvane::cli
