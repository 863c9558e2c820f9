// What a drag brings to a window, or a launcher to the command line: one local
// file or folder, named by the raw bytes of its path. File URLs carry a name's
// bytes percent-encoded, so a name that is not UTF-8 arrives whole, as the file
// system has it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <Qt>

class QMimeData;
class QUrl;

namespace kelvane::platform {

// The path a file URL names on this machine (no host, or localhost); nothing for
// another scheme or host, or no path. On Windows file:///C:/folder/name names
// C:/folder/name (a path the core takes with its "/").
std::optional<std::string> LocalPath(const QUrl& url);

// The path of the one local file a drag carries; nothing when it carries no
// URL, several, or one that is not a local file (another scheme, another host).
std::optional<std::string> DroppedPath(const QMimeData* data);

// True for text written as a file URI ("file:/..." or "file://HOST/...", the
// scheme in any case), as some launchers pass files.
bool IsFileUri(std::string_view text);
// The local path of a file URI as text: bytes that a URI would carry encoded
// (beyond ASCII, controls, blanks) may stand as they are. Nothing when it names
// another host or is no valid URI.
std::optional<std::string> FileUriPath(std::string_view uri);

// What a drop is taken as: a copy where the source offers one, else a link;
// never a move, after which the source may delete the file it gave. Ignore when
// it offers neither.
Qt::DropAction TakenAction(Qt::DropActions offered);

}  // namespace kelvane::platform
