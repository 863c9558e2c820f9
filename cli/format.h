// How a check's results are shown: the few choices of the command line that
// the formatters need, apart from the rest of the options; and the lines in
// which the program speaks for itself, a name's failure or a message of its
// own.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::cli {

inline constexpr std::string_view ProgramName = "kelvane-cli";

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

// "kelvane-cli: NAME: MESSAGE." and LF, the name escaped.
std::string ErrorLine(std::string_view name, std::string_view message);
// "kelvane-cli: MESSAGE" and LF.
std::string ProgramLine(std::string_view message);

}  // namespace kelvane::cli
