/*
 * Cuts the incoming bytes at each separator with memchr. Names that lie whole in one Feed are
 * passed on as views of its bytes, and only a name that runs on is copied into pending_, which End
 * hands over.
 */
#include "list_splitter.h"

#include <cstring>

namespace kelvane::cli {

bool ListSplitter::Give(const ListName& name, const ListNameVisitor& visit)
{
    return name.bytes.empty() && !name.cut ? true : visit(name);
}

bool ListSplitter::Feed(std::string_view bytes, const ListNameVisitor& visit)
{
    const char* begin = bytes.data();
    const char* const end = begin + bytes.size();
    while (begin < end) {
        const auto* found =
            static_cast<const char*>(std::memchr(begin, separator_, static_cast<std::size_t>(end - begin)));
        const std::string_view piece(begin, static_cast<std::size_t>((found != nullptr ? found : end) - begin));
        begin = found != nullptr ? found + 1 : end;
        if (found != nullptr && pending_.empty() && !cut_) {
            // The usual case: the whole name lies in this read.
            if (!Give(ListName{piece.substr(0, MaxName), piece.size() > MaxName}, visit))
                return false;
            continue;
        }
        // pending_ never grows past MaxName, so this can't wrap below zero. If MaxName is 4096 and
        // 4000 bytes are held, a piece of 200 adds 96 and sets cut_.
        const std::size_t room = MaxName - pending_.size();
        pending_.append(piece.substr(0, room));
        cut_ = cut_ || piece.size() > room;
        if (found != nullptr) {
            const bool more = Give(ListName{pending_, cut_}, visit);
            // The visitor was given a view of pending_, so clearing has to wait until it returns.
            pending_.clear();
            cut_ = false;
            if (!more)
                return false;
        }
    }
    return true;
}

void ListSplitter::End(const ListNameVisitor& visit)
{
    Give(ListName{pending_, cut_}, visit);
    pending_.clear();
    cut_ = false;
}

}  // namespace kelvane::cli
