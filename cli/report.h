// A check and its output, apart: CheckTarget reads a target's head and looks
// its code up, giving a result (the code and the entry that matched, or why
// the name can't be checked); a Formatter turns a result into what is printed:
// the result line, brief or not, the MIME type, the extensions, a JSON object,
// and with --explain how the answer came; or the failure of a name, as an
// error line or a JSON object. It knows only the FormatOptions of a run.
//
// A description is decoded for the screen (UTF-8 as it is, anything else as
// Windows-1251, controls escaped) when it is first printed, once per entry and
// from any thread: a run that checks one file decodes one description, not the
// base. Its tail "(.ext, .ext; type/subtype)" gives the MIME type and the
// extensions.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "determination.h"
#include "file_access.h"
#include "format.h"
#include "target.h"
#include "type_base.h"

namespace kelvane::cli {

// Reads target's head as a check does, and where given the identity of the
// file it is: a FIFO or a pipe is read to its end; a device or a socket is not
// read, and its message is returned instead, as for a name of a list read from
// standard input that names standard input itself. IOError when it can't be
// opened or read.
std::optional<std::string_view> ReadHeadOf(const Target& target, Head& head, FileIdentity* identity = nullptr);
// What a check says of a target that can't be opened or read: a folder named
// without -r gets a message that says what to do (not as standard input, which
// -r can't walk), a device or socket that can't be opened says what it is.
std::string_view FailureMessage(const Target& target, const IOError& error, bool recursive);

// One name's output: its text, and whether it is a failure. A failure goes to
// standard error, except in JSON, where every name's object is on standard
// output.
struct Record {
    std::string text;
    bool failed = false;
};

class Descriptions {
public:
    // What one entry prints, made from its description on first use.
    struct Shown {
        std::string text;            // decoded and escaped, for the text output
        std::string json;            // decoded, as a JSON string
        std::string mime;            // application/octet-stream when the tail has none
        std::string extensions;      // "png/apng", or ??? when the tail has none
        std::string jsonExtensions;  // ["png", "apng"]
    };

    explicit Descriptions(const TypeTable& table);
    // Slot number's; 0 is the unknown format.
    const Shown& Of(int number) const;
    const TypeTable& Table() const { return table_; }

private:
    const TypeTable& table_;
    // An entry's pointer stays null until it is first shown; making one is
    // rare enough to go under one lock.
    std::unique_ptr<std::atomic<const Shown*>[]> made_;
    mutable std::mutex making_;
    mutable std::vector<std::unique_ptr<const Shown>> owned_;
};

// What a check of one name found: its head, and its code and the entry that
// matched; or, failed, the message that says why, and nothing else.
struct Checked {
    Head head;
    Identified found;
    std::optional<std::string> failure;
};

// Checks target against table. recursive: the run walks folders, so a folder
// named without -r is not told to use it.
Checked CheckTarget(const Target& target, const TypeTable& table, bool recursive);

class Formatter {
public:
    // baseName: the file table was read from, as --explain names it; empty
    // when no base was found.
    Formatter(const TypeTable& table, const FormatOptions& options, std::string_view baseName);

    // What checked says of name, or its failure, into record.
    void Result(std::string_view name, const Checked& checked, Record& record) const;
    // The failure of a name: one that can't be checked, or a folder or a list
    // met on the way that can't be read.
    void Failure(std::string_view name, std::string_view message, Record& record) const;
    bool FailuresToStandardOutput() const { return options_.format == Format::Json; }

private:
    const TypeTable& table_;
    const FormatOptions options_;
    std::string baseLine_;  // "  base: NAME\n", or nothing without a base
    Descriptions descriptions_;
};

// A check and its output in one call, as a run of checks makes them.
class Report {
public:
    Report(const TypeTable& table, const FormatOptions& options, bool recursive, std::string_view baseName)
        : table_(table), recursive_(recursive), formatter_(table, options, baseName)
    {
    }

    void Check(const Target& target, Record& record) const
    {
        formatter_.Result(target.shown, CheckTarget(target, table_, recursive_), record);
    }
    const Formatter& Formats() const { return formatter_; }

private:
    const TypeTable& table_;
    const bool recursive_;
    Formatter formatter_;
};

}  // namespace kelvane::cli
