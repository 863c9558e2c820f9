// The names of a -f list, split as its bytes come in, read by read: a name
// ends at each separator (a line end, or with -0 a NUL byte), and the last
// one at the end of the list. Empty names are skipped. A name is kept up to
// MaxName bytes; a longer one is cut there and handed on as cut, an error of
// its own, so that a list holds no more than that in memory however it is
// read. Pure logic: the walk reads the list and checks what it gives.
#pragma once

#include <limits.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelvane::cli {

// One name of a list: its bytes, or for a cut one its first MaxName bytes.
struct ListName {
    std::string_view bytes;
    bool cut = false;
};

// Takes each name, valid during the call only; false stops the splitting.
using ListNameVisitor = std::function<bool(const ListName& name)>;

class ListSplitter {
public:
    // The longest name a list may hold; the system takes no longer path.
    static constexpr std::size_t MaxName = PATH_MAX;

    explicit ListSplitter(char separator) : separator_(separator) {}

    // The next bytes of the list; false once visit stopped it.
    bool Feed(std::string_view bytes, const ListNameVisitor& visit);
    // The list has ended: the name under way, if any, is the last.
    void End(const ListNameVisitor& visit);

private:
    // Hands on a name that is not empty.
    static bool Give(const ListName& name, const ListNameVisitor& visit);

    const char separator_;
    std::string pending_;  // a name that runs across reads, up to MaxName bytes
    bool cut_ = false;     // the pending name was longer than that
};

}  // namespace kelvane::cli
