// Folder contents as the browsing controls see them. Names on Linux are bytes in
// no particular encoding, and Qt's own directory classes skip or mangle names that
// are not valid UTF-8, so folders are read through std::filesystem, the names are
// kept as raw bytes for opening, and a display string is made only for showing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace kelvane::platform {

struct Entry {
    std::string Name;  // raw bytes, as the file system has it
    QString Display;
};

enum class EntryKind {
    Folders,  // folders and links to folders
    Files,    // everything else: files, links, broken links, FIFOs, sockets, devices
};

// The entries of folder of one kind, hidden ones included, sorted by name
// case-insensitively. kelvane::IOError when the folder can't be read.
std::vector<Entry> ReadFolder(const std::string& folder, EntryKind kind);

// The name as UTF-8 where it is valid UTF-8; every other byte, and every control
// character, as \xNN, so that no byte of a name is dropped from sight.
QString DisplayName(std::string_view name);

// An absolute, lexically normal folder path without a trailing "/" (except "/").
std::string NormalFolder(const std::string& folder);

}  // namespace kelvane::platform
