// What a walk hands on: each name to check as a Target, in check order, to a
// Sink, with news of the walk between them for whoever shows its progress.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "file_access.h"

namespace kelvane::cli {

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

    // News of the walk, which only a status line listens to. The entries of
    // the folder at path (ending in '/') are read next:
    virtual void Walking(std::string_view /*path*/) {}
};

}  // namespace kelvane::cli
