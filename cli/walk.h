// The names a run checks, produced in check order: the FILE arguments, then the
// names of each -f list. With -r a folder is walked depth first, its entries
// sorted by the bytes of their names. Lists are read as they go, so a list on
// standard input may be as long as it likes.
#pragma once

#include <string>
#include <vector>

namespace kelvane::cli {

// Where the names go, one by one, in check order.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void File(std::string name) = 0;
    // An error line met on the way (an unreadable folder or list).
    virtual void Error(std::string line) = 0;
    // The next name may be long in coming: show what is done so far.
    virtual void Idle() = 0;
    // The output has gone away; there is no use in going on.
    virtual bool Stopped() const = 0;
};

void FeedNames(const std::vector<std::string>& files, const std::vector<std::string>& lists, bool recursive,
               Sink& sink);

}  // namespace kelvane::cli
