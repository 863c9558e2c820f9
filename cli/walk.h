// The names a run checks, produced in check order: the FILE arguments ("-" is
// standard input), then the names of each -f list. With -r a folder is walked
// depth first, its entries sorted by the bytes of their names, each folder
// opened from its parent, so depth is bounded by the open-file limit alone, not
// by the length of a path. Lists are read as they go, so a list on standard
// input may be as long as it likes; a name in one is kept up to PATH_MAX bytes,
// and a longer one is an error of its own, so no list holds more than that in
// memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_access.h"

namespace kelvane::cli {

class Progress;

// One name to check: the name as it is printed, and where it is opened from.
// It owns what it refers to, so whoever checks it later (a slot of the batch)
// holds it as it is.
struct Target {
    std::string shown;
    // The folder of the walk that holds the entry, named by shown from byte
    // leaf on; none: shown is opened as it stands.
    std::shared_ptr<const Folder> folder;
    std::size_t leaf = 0;
    bool standardInput = false;  // the FILE "-"
    // Named by a list read from standard input, so that it is refused where it
    // names standard input itself.
    bool listedOnStandardInput = false;

    // The name to open: the entry's name in folder, or shown itself.
    std::string_view Opened() const { return folder != nullptr ? std::string_view(shown).substr(leaf) : shown; }
};

// Where the names go, one by one, in check order.
class Sink {
public:
    virtual ~Sink() = default;
    // The target is valid during the call only; a sink that keeps it copies it.
    virtual void File(const Target& target) = 0;
    // A name met on the way that can't be checked: a folder or a list that
    // can't be read, a name too long to be one.
    virtual void Error(std::string_view name, std::string_view message) = 0;
    // The next name may be long in coming: show what is done so far.
    virtual void Idle() = 0;
    // The output has gone away; there is no use in going on.
    virtual bool Stopped() const = 0;
};

struct WalkOptions {
    bool recursive = false;
    bool nulSeparated = false;  // list names end at NUL bytes, not line ends
};

// progress, when there is one, is told each folder walked.
void FeedNames(const std::vector<std::string>& files, const std::vector<std::string>& lists,
               const WalkOptions& options, Sink& sink, Progress* progress);

}  // namespace kelvane::cli
