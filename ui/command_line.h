// The desktop program's command line, read after Qt has taken out its own
// options (-platform, -style, ...):
//
//   kelvane [QT-OPTION]... [--] [FILE|FOLDER]
//
// --help and --version answer whatever else is given, as long as they stand
// before "--"; "--" ends the options, so that a FILE may start with '-'. An
// unknown option or a second FILE is a usage error. Names are raw bytes, as the
// system hands them over; a file URI ("file:///...") stands for the local path it
// names, and one of another host is a usage error. Qt reads every argument for its own options, "--" or
// not, so a file named like one of Qt's options can't be given.
#pragma once

#include <optional>
#include <string>

struct CommandLine {
    enum class Request { Run, Help, Version, Wrong };
    Request Asks = Request::Run;
    std::optional<std::string> Path;  // for Run: the FILE or FOLDER given, if any
    std::string Fault;                // for Wrong: what is wrong, for the message
    // True when Qt taking its options out could not change this reading: for
    // --help and --version, and when no argument before "--" looks like an
    // option, since every one of Qt's does.
    bool Settled = false;
};

// argv[0] is the program and is not read. Read once on the arguments as given,
// to answer what needs no display, and again once Qt has taken its own.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// For a request other than Run: prints the usage or the version on standard
// output (exit status 0, or 2 with "kelvane: standard output: MESSAGE." when it
// can't be written), or "kelvane: FAULT; ..." as one line on standard error
// (exit status 2). Returns the exit status.
int AnswerCommandLine(const CommandLine& line);
