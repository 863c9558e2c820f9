// How a check's results are shown: the few choices of the command line that
// the formatters need, apart from the rest of the options.
#pragma once

namespace kelvane::cli {

// What each checked file gives on standard output.
enum class Format {
    Line,       // the result line, CODE DESCRIPTION
    MimeType,   // the MIME type of the matching entry
    Extension,  // the extensions of the matching entry
    Json,       // one JSON object a name, failures included
};

struct FormatOptions {
    Format format = Format::Line;
    bool brief = false;    // the result without "NAME: " before it
    bool explain = false;  // after each result, how it came
};

}  // namespace kelvane::cli
