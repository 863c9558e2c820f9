// What a drag brings to a window: one local file or folder, named by the raw
// bytes of its path. File URLs carry a name's bytes percent-encoded, so a name
// that is not UTF-8 arrives whole, as the file system has it.
#pragma once

#include <optional>
#include <string>

#include <Qt>

class QMimeData;

namespace kelvane::platform {

// The path of the one local file a drag carries; nothing when it carries no
// URL, several, or one that is not a local file (another scheme, another host).
std::optional<std::string> DroppedPath(const QMimeData* data);

// What a drop is taken as: a copy where the source offers one, else a link;
// never a move, after which the source may delete the file it gave. Ignore when
// it offers neither.
Qt::DropAction TakenAction(Qt::DropActions offered);

}  // namespace kelvane::platform
