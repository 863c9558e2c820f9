#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "file_access.h"
#include "platform/dropped_file.h"
#include "text.h"

namespace {

// The raw string closes around KELVANE_VERSION, since a macro is not expanded inside a literal;
// the adjacent pieces join into one.
constexpr std::string_view kHelp = R"(Usage: kelvane [QT-OPTION]... [--] [FILE|FOLDER]
Names a file's type from its content, in a window. The file browser opens in
the current folder; at FOLDER when one is given; at the folder of FILE when a
file is given, with FILE selected and checked at once. FILE or FOLDER may be a
file URI (file:///path, file://localhost/path), as some launchers pass them.

      --help     usage on stdout, exit 0
      --version  "kelvane )" KELVANE_VERSION R"(" on stdout, exit 0
      --         ends the options, so that a FILE may start with '-'

QT-OPTIONs are Qt's own (-platform NAME, -style NAME, ...), which Qt takes
out before the rest is read.

The base is Types.dat in the current folder when it is a regular file there;
else the base installed with the program. When none is found, the message
"Базы не найдены" is shown and every file is of unknown format.

Exit status: 0; 2 a usage error, for which no window is shown.
)";

constexpr std::string_view kVersion = "kelvane " KELVANE_VERSION "\n";

bool LooksLikeOption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

// A name as the message shows it: controls escaped, so no name drives the terminal.
std::string Quoted(std::string_view name)
{
    std::string quoted(1, '\'');
    kelvane::AppendEscaped(quoted, name);
    quoted += '\'';
    return quoted;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv)
{
    // With argc 0 both ends are argv itself, which gives an empty list.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    CommandLine line;
    line.Settled = true;
    // The answers first, so that they hold wherever they stand.
    for (const std::string_view arg : args) {
        // Past "--" even --help is a name: "kelvane -- --help" asks for a file called --help.
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "--version") {
            line.Asks = arg == "--help" ? CommandLine::Request::Help : CommandLine::Request::Version;
            line.Settled = true;
            return line;
        }
        // Once false it stays false for the rest of this pass, unless a later --help or --version
        // sets it back.
        line.Settled = line.Settled && !LooksLikeOption(arg);
    }
    // Drops a path read before the fault, so a Wrong result never carries one; Settled stays as
    // the first pass left it.
    const auto wrong = [&line](std::string fault) {
        line.Asks = CommandLine::Request::Wrong;
        line.Path.reset();
        line.Fault = std::move(fault);
        return line;
    };
    bool options = true;
    for (const std::string_view arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is a name, as it is to most programs that take names.
        if (options && LooksLikeOption(arg))
            return wrong("unknown option " + Quoted(arg));
        // Tests whether a path was given, not its text, so an empty first argument counts as one
        // too.
        if (line.Path)
            return wrong("one FILE or FOLDER at most, and " + Quoted(arg) + " is a second");
        if (!kelvane::platform::IsFileUri(arg)) {
            line.Path = std::string(arg);
            continue;
        }
        line.Path = kelvane::platform::FileUriPath(arg);
        if (!line.Path)
            return wrong("not a local file URI " + Quoted(arg));
    }
    return line;
}

namespace {

void WriteError(std::string_view message) { std::fwrite(message.data(), 1, message.size(), stderr); }

// An answer that can't be written fails, as any output of a program should.
int WriteAnswer(std::string_view text)
{
    // A full disk may show only when the buffer is written out, so the flush has to succeed as
    // well as the write.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    std::string message("kelvane: standard output: ");
    message.append(kelvane::ErrnoMessage(errno)).append(".\n");
    WriteError(message);
    return 2;
}

}  // namespace

int AnswerCommandLine(const CommandLine& line)
{
    switch (line.Asks) {
    case CommandLine::Request::Help: return WriteAnswer(kHelp);
    case CommandLine::Request::Version: return WriteAnswer(kVersion);
    case CommandLine::Request::Wrong: {
        WriteError("kelvane: " + line.Fault + "; 'kelvane --help' shows the usage\n");
        return 2;
    }
    case CommandLine::Request::Run: break;
    }
    return 0;
}
