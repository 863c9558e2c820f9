/*
 * Runs a check of names, a listing of a base or a check of the base itself, and turns the outcome
 * into an exit status. A check loads its base first, then feeds names through the progress wrapper
 * into a batch, which writes the results. The other two read the base through a callback that
 * writes a line for each entry or problem. The status normally passes through FinishOutput last; a
 * base not loaded or found, and memory running out, return directly.
 */
#include "commands.h"

#include <atomic>

#include "base_check.h"
#include "base_lookup.h"
#include "batch.h"
#include "file_access.h"
#include "format.h"
#include "progress.h"
#include "report.h"
#include "shown_entry.h"
#include "text.h"
#include "type_base.h"
#include "walk.h"

namespace kelvane::cli {

int RunCheck(const Options& options, TypeTable& table, Output& output)
{
    const LoadedBase base = LoadBase(options.base, table, output);
    if (base.exitStatus)
        return *base.exitStatus;
    const Report report(table, options.output, options.recursive, base.path.value_or(""));
    std::atomic<std::uint64_t> checked{0};
    RunProgress progress(options.progress, output, checked);
    bool failed, outOfMemory;
    {
        // The batch keeps references to report, output and checked, so they are declared outside
        // and outlive it. If feeding throws, leaving the block still joins the workers.
        Batch batch(report, output, options.jobs, checked);
        Watched watched(batch, progress.Get());
        FeedNames(options.files, options.lists,
                  WalkOptions{.recursive = options.recursive, .nulSeparated = options.nulSeparated}, watched);
        batch.Finish();
        failed = batch.Failed();
        outOfMemory = batch.OutOfMemory();
    }
    progress.Stop();
    if (outOfMemory) {
        // What was checked before is written; the rest could not be.
        output.Flush();
        ReportOutOfMemory();
        // 2 takes precedence over the 1 of a failed name, since the run ended early.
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
    const auto status =
        ReadBase(options.base, output, [&](ByteSource& source) {
            ReadBaseEntries(source, [&](int, std::string_view text) {
                cType entry;
                // Skips the signature and the one character after it; substr throws on a text
                // shorter than SignatureLength + 1.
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
    // checkBasePath wins over options.base, and LocateBase is asked only without it.
    const auto path = options.checkBasePath ? options.checkBasePath : LocateBase(options.base);
    if (!path) {
        output.Err(ProgramLine(BaseNotFound));
        return UnreadableBase;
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
        // Problems met before the read failed have already gone to output; UnreadableBase replaces
        // the 1 they would have given.
        output.Err(ErrorLine(*path, error.Precise()));
        return FinishOutput(output, UnreadableBase);
    }
    return FinishOutput(output, problems > 0 ? 1 : 0);
}

}  // namespace kelvane::cli
