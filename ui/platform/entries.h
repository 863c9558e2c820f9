// Folder contents as the browsing controls see them. Names on Linux are bytes in
// no particular encoding, and Qt's own directory classes skip or mangle names that
// are not valid UTF-8, so folders are read by the core's folder reader, the names
// are kept as raw bytes for opening, and a display string is made only for showing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace kelvane::platform {

struct Entry {
    std::string_view Name;   // raw bytes, as the file system has it
    std::string_view Shown;  // the part of Name a row shows, given to DisplayName
};

// A list of entries whose names live in one block of memory, so that a folder of
// a hundred thousand files costs a few allocations rather than several per file.
// Display strings are not kept: a row makes its own when it is shown.
class EntryTable {
public:
    std::size_t size() const { return spans_.size(); }
    Entry operator[](std::size_t i) const
    {
        const std::string_view name = bytes(spans_[i]);
        return {name, name.substr(spans_[i].ShownFrom)};
    }

    // Appends name; its row shows it from byte shownFrom on.
    void add(std::string_view name, std::size_t shownFrom = 0);
    // Drops entry i; the others keep their order.
    void erase(std::size_t i) { spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(i)); }

    // Case-insensitive order of the shown parts: the case-folded display strings
    // compared by UTF-16 units, then the raw bytes of the whole names.
    void sortByName();

private:
    struct Span {
        std::size_t Offset;
        std::uint32_t Length;
        std::uint32_t ShownFrom;
    };
    std::string_view bytes(const Span& span) const { return {bytes_.data() + span.Offset, span.Length}; }

    std::string bytes_;
    std::vector<Span> spans_;
};

enum class EntryKind {
    Folders,  // folders and links to folders
    Files,    // everything else: files, links, broken links, FIFOs, sockets, devices
};

// The entries of folder of one kind, hidden ones included, sorted by name
// case-insensitively. kelvane::IOError when the folder can't be read.
EntryTable ReadFolder(const std::string& folder, EntryKind kind);

// The name as UTF-8 where it is valid UTF-8; every other byte, and every control
// character, as \xNN, so that no byte of a name is dropped from sight.
QString DisplayName(std::string_view name);

// An absolute, lexically normal folder path without a trailing separator but
// at a root ("/", "C:\").
std::string NormalFolder(const std::string& folder);

// True when nothing at all stands at path any more: a broken link, or an entry
// that can't be looked at, is still something.
bool IsGone(const std::string& path);

}  // namespace kelvane::platform
