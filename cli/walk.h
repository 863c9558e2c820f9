// The names a run checks, produced in check order: the FILE arguments ("-" is
// standard input), then the names of each -f list. With -r a folder is walked
// depth first, its entries sorted by the bytes of their names, each folder
// opened from its parent, so depth is bounded by the open-file limit alone, not
// by the length of a path. Lists are read as they go, so a list on standard
// input may be as long as it likes, and split by list_splitter.h.
#pragma once

#include <string>
#include <vector>

#include "target.h"

namespace kelvane::cli {

struct WalkOptions {
    bool recursive = false;
    bool nulSeparated = false;  // list names end at NUL bytes, not line ends
};

// sink is told each folder walked, besides the names.
void FeedNames(const std::vector<std::string>& files, const std::vector<std::string>& lists, const WalkOptions& options,
               Sink& sink);

}  // namespace kelvane::cli
