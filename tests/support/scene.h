// One case's folder, built entry by entry: files, folders, links and the kinds
// of file_kinds.h, with the descriptors that must stay open while the program
// looks at them (the writing end of a FIFO, a listening socket). The folder and
// its subfolders are open to every user, so that a run as nobody reaches what
// it should and is refused only what a case locks itself. Each maker returns
// the path it made. What a maker relies on that this system may not give (holes
// in a sparse file, a file of /proc that fails to read) is noted in Unmet(), for
// the case to skip on.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include "file_kinds.h"
#endif
#include "temp_dir.h"

namespace kelvane::testing {

// Readable and searchable by every user, writable by the owner (0755).
inline void OpenToAll(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
}

class Scene {
public:
    Scene() { OpenToAll(dir.Path()); }

    std::string operator/(std::string_view name) const { return dir / name; }

    std::string Write(std::string_view name, std::string_view bytes) const { return dir.Write(name, bytes); }
    std::string Folder(std::string_view name) const
    {
        const std::string path = dir / name;
        std::filesystem::create_directory(path);
        OpenToAll(path);
        return path;
    }
    std::string Link(std::string_view name, const std::string& target) const
    {
        const std::string path = dir / name;
        std::filesystem::create_symlink(target, path);
#ifndef _WIN32
        if (target == kUnreadableProcFile)
            Needs(ReadFailsWith(kUnreadableProcFile, EIO),
                  std::string("reading ") + kUnreadableProcFile + " does not fail with EIO here");
#endif
        return path;
    }

#ifndef _WIN32  // Windows has none of these kinds, nor sparse files made so
    std::string Fifo(std::string_view name) const
    {
        const std::string path = dir / name;
        MakeFifo(path);
        return path;
    }
    // Written to by the scene until it goes, with waiting in it.
    std::string FifoWithWriter(std::string_view name, std::string_view waiting)
    {
        const std::string path = dir / name;
        keptOpen_.push_back(MakeFifoWithWriter(path, waiting));
        return path;
    }
    // Listening until the scene goes.
    std::string ListeningSocket(std::string_view name)
    {
        const std::string path = dir / name;
        keptOpen_.push_back(MakeListeningSocket(path));
        return path;
    }
    // False where device nodes can't be made.
    bool ZeroDevice(std::string_view name) const { return MakeZeroDeviceNode(dir / name); }
    // A device node that opening refuses with err (MakeDeviceNodeRefusedWith).
    std::string RefusedDevice(std::string_view name, mode_t type, dev_t device, int err) const
    {
        const std::string path = dir / name;
        Needs(MakeDeviceNodeRefusedWith(path, type, device, err),
              "no device node that opening refuses with " + std::string(std::strerror(err)) + " can be made here");
        return path;
    }
    std::string Sparse(std::string_view name, std::uint64_t size, const std::vector<SparsePiece>& pieces) const
    {
        const std::string path = dir / name;
        MakeSparse(path, size, pieces);
        Needs(KeepsItsHoles(path), "the file system here fills in the holes of sparse files");
        return path;
    }
    std::string Zeros(std::string_view name, std::uint64_t size) const
    {
        const std::string path = dir / name;
        MakeZeros(path, size);
        return path;
    }
#else
    // Windows has neither: a case that asks for one is skipped before it does.
    [[noreturn]] std::string Fifo(std::string_view) const { throw std::logic_error("Windows has no FIFOs"); }
    [[noreturn]] std::string ListeningSocket(std::string_view) { throw std::logic_error("Windows has no sockets"); }
#endif

    // Notes what does not hold here, when holds is false.
    void Needs(bool holds, std::string_view what) const
    {
        if (!holds)
            unmet_ += (unmet_.empty() ? "" : "; ") + std::string(what);
    }
    // Why the scene is not what its case needs on this system, or empty.
    const std::string& Unmet() const { return unmet_; }

    TempDir dir;

private:
#ifndef _WIN32
    std::vector<OwnedFd> keptOpen_;
#endif
    mutable std::string unmet_;
};

}  // namespace kelvane::testing
