// What the end of a description says of its type: a tail of the form
// "(.png, .apng; image/png)", the extensions first and the MIME type last,
// either of which may stand alone ("(.txt)", "(image/gif)"). The one reading
// of it, for every output that shows a MIME type or extensions.
//
// The tail is the last parenthesised group, standing at the very end (blanks
// after it aside) and holding no parenthesis of its own, so "Foo (v2) data
// (.foo; x/y)" reads "(.foo; x/y)" and "(x (.f; t/f))" has no tail. Inside it,
// one part, or two parted by ";": a list of extensions (each "." and a name of
// no blanks, quotes or backslashes, parted by ","; the words "без расширения",
// "no extension", stand for a file without one and add nothing), and a MIME
// type (type/subtype, each a letter or a digit and then letters, digits and
// !#$&-^_.+). A tail is read whole or not at all: one part that fits neither
// form, an empty part, or a third part, and the description has no tail, so
// the MIME type and the extensions never come from different readings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct Tail {
    std::string mime;                     // empty when the tail gives none
    std::vector<std::string> extensions;  // without their dots
};

// description is UTF-8, as DescriptionToUtf8 gives it.
Tail ReadTail(std::string_view description);

}  // namespace kelvane
