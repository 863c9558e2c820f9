#include "commands.h"

#include <atomic>

#include "base_check.h"
#include "base_lookup.h"
#include "batch.h"
#include "file_access.h"
#include "format.h"
#include "progress.h"
#include "report.h"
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
    bool failed;
    {
        Batch batch(report, output, options.jobs, checked);
        Watched watched(batch, progress.Get());
        FeedNames(options.files, options.lists,
                  WalkOptions{.recursive = options.recursive,
                              .nulSeparated = options.nulSeparated,
                              .standardInputClosed = options.standardInputClosed},
                  watched);
        batch.Finish();
        failed = batch.Failed();
    }
    progress.Stop();
    return FinishOutput(output, failed ? 1 : 0);
}

int RunList(const Options& options, TypeTable& table, Output& output)
{
    if (const auto status = LoadBase(options.base, table, output).exitStatus)
        return *status;
    // Each line as the check output shows it: the signature, read like a
    // description, and the description.
    const Descriptions descriptions(table);
    const auto entries = ListTypeBase(table);
    std::string line;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        line.clear();
        AppendEscaped(line, DescriptionToUtf8(entries[i].SignatureText()));
        line.append(1, ' ').append(descriptions.Of(static_cast<int>(i) + 1).text).append(1, '\n');
        output.Out(line);
    }
    output.Out("Всего: " + std::to_string(entries.size()) + "\n");
    return FinishOutput(output, 0);
}

int RunCheckBase(const Options& options, Output& output)
{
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
        output.Err(ErrorLine(*path, error.Precise()));
        return FinishOutput(output, UnreadableBase);
    }
    return FinishOutput(output, problems > 0 ? 1 : 0);
}

}  // namespace kelvane::cli
