#include "commands.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

#include "base_check.h"
#include "base_lookup.h"
#include "batch.h"
#include "file_access.h"
#include "progress.h"
#include "report.h"
#include "shown_entry.h"
#include "text.h"
#include "type_base.h"
#include "walk.h"

namespace kelvane::cli {

namespace {

constexpr int kUnreadableBase = 2;

// Finds the base by the lookup order and hands it to read, saying so when none
// is found or it can't be read.
LoadedBase ReadBase(const Options& options, Output& output, const std::function<void(ByteSource&)>& read)
{
    LoadedBase loaded{LocateBase(options.base), std::nullopt};
    if (!loaded.path) {
        output.Err(ProgramLine(BaseNotFound));
        return loaded;
    }
    try {
        const auto file = OpenRunBase(*loaded.path);
        read(*file);
    } catch (const IOError& error) {
        output.Err(ErrorLine(*loaded.path, error.Precise()));
        loaded.exitStatus = kUnreadableBase;
    }
    return loaded;
}

}  // namespace

LoadedBase LoadBase(const Options& options, TypeTable& table, Output& output)
{
    return ReadBase(options, output, [&table](ByteSource& source) { LoadTypeBase(table, source); });
}

int RunCheck(const Options& options, TypeTable& table, Output& output)
{
    const LoadedBase base = LoadBase(options, table, output);
    if (base.exitStatus)
        return *base.exitStatus;
    const Report report(table, options.output, options.recursive, base.path.value_or(""));
    std::atomic<std::uint64_t> checked{0};
    std::unique_ptr<Progress> progress;
    if (options.progress && ::isatty(output.ErrFd()) == 1)
        progress = std::make_unique<Progress>(output.ErrFd(), checked);
    output.SetProgress(progress.get());
    bool failed, outOfMemory;
    {
        Batch batch(report, output, options.jobs, checked);
        FeedNames(options.files, options.lists, WalkOptions{options.recursive, options.nulSeparated}, batch,
                  progress.get());
        batch.Finish();
        failed = batch.Failed();
        outOfMemory = batch.OutOfMemory();
    }
    output.SetProgress(nullptr);
    progress.reset();
    if (outOfMemory) {
        // What was checked before is written; the rest could not be.
        output.Flush();
        ReportOutOfMemory();
        return 2;
    }
    return FinishOutput(output, failed ? 1 : 0);
}

int RunList(const Options& options, Output& output)
{
    // Each line as the check output shows it: the signature, read like a
    // description, and the description. Written as the base is read, so that
    // a base of the longest lines needs no more memory than one of them.
    int entries = 0;
    std::string line;
    const auto status = ReadBase(options, output, [&](ByteSource& source) {
        ReadBaseEntries(source, [&](int, std::string_view text) {
            cType entry;
            entry.Description = text.substr(SignatureLength + 1);
            line.clear();
            AppendEscaped(line, DescriptionToUtf8(text.substr(0, SignatureLength)));
            line.append(1, ' ').append(EscapeControls(ShowEntry(&entry).description)).append(1, '\n');
            output.Out(line);
            ++entries;
        });
    }).exitStatus;
    if (status)
        return FinishOutput(output, *status);
    output.Out("Всего: " + std::to_string(entries) + "\n");
    return FinishOutput(output, 0);
}

int RunCheckBase(const Options& options, Output& output)
{
    const auto path = options.checkBasePath ? options.checkBasePath : LocateBase(options.base);
    if (!path) {
        output.Err(ProgramLine(BaseNotFound));
        return kUnreadableBase;
    }
    std::string prefix;
    AppendEscaped(prefix, *path);
    if (!options.checkBasePath && !options.base)
        output.Out("base: " + prefix + "\n");
    int problems;
    try {
        const auto file = OpenRunBase(*path);
        std::string line;
        problems = CheckTypeBase(*file, [&](const BaseProblem& problem) {
            line = prefix;
            line.append(":").append(std::to_string(problem.Line)).append(": ");
            AppendEscaped(line, DescriptionToUtf8(problem.Message));
            line.append(1, '\n');
            output.Out(line);
        });
    } catch (const IOError& error) {
        output.Err(ErrorLine(*path, error.Precise()));
        return FinishOutput(output, kUnreadableBase);
    }
    return FinishOutput(output, problems > 0 ? 1 : 0);
}

}  // namespace kelvane::cli
