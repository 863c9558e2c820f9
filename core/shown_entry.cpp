/*
 * Builds the displayed texts of one entry, converting the description first because ReadTail works
 * on UTF-8.
 */
#include "shown_entry.h"

#include <utility>

#include "determination.h"
#include "tail.h"
#include "text.h"

namespace kelvane {

ShownEntry ShowEntry(const cType* entry)
{
    ShownEntry shown;
    if (entry == nullptr) {
        shown.description = UnknownFormat;
        shown.mime = OctetStream;
        return shown;
    }
    shown.description = DescriptionToUtf8(entry->Description);
    Tail tail = ReadTail(shown.description);
    // A tail that can't be read comes back empty, so it too ends as OctetStream.
    shown.mime = tail.mime.empty() ? std::string(OctetStream) : std::move(tail.mime);
    shown.extensions = std::move(tail.extensions);
    return shown;
}

}  // namespace kelvane
