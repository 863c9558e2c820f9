#include "commands.h"

#include <unistd.h>

#include <atomic>
#include <memory>

#include "base_check.h"
#include "base_lookup.h"
#include "batch.h"
#include "file_access.h"
#include "progress.h"
#include "report.h"
#include "text.h"
#include "type_base.h"
#include "walk.h"

namespace kelvane::cli {

namespace {

constexpr std::string_view kBaseNotFound = "Базы не найдены";
constexpr int kUnreadableBase = 2;

}  // namespace

LoadedBase LoadBase(const Options& options, Output& output)
{
    LoadedBase loaded{LocateBase(options.base), std::nullopt};
    if (!loaded.path) {
        output.Err(ProgramLine(kBaseNotFound));
        return loaded;
    }
    try {
        const auto file = OpenRunBase(*loaded.path);
        LoadTypeBase(TypeBase, *file);
    } catch (const IOError& error) {
        output.Err(ErrorLine(*loaded.path, error.Precise()));
        loaded.exitStatus = kUnreadableBase;
    }
    return loaded;
}

int RunCheck(const Options& options, Output& output)
{
    const LoadedBase base = LoadBase(options, output);
    if (base.exitStatus)
        return *base.exitStatus;
    const Report report(TypeBase, options.output, options.recursive, base.path.value_or(""));
    std::atomic<std::uint64_t> checked{0};
    std::unique_ptr<Progress> progress;
    if (options.progress && ::isatty(output.ErrFd()) == 1)
        progress = std::make_unique<Progress>(output.ErrFd(), checked);
    output.SetProgress(progress.get());
    bool failed;
    {
        Batch batch(report, output, options.jobs, checked);
        FeedNames(options.files, options.lists, WalkOptions{options.recursive, options.nulSeparated}, batch,
                  progress.get());
        batch.Finish();
        failed = batch.Failed();
    }
    output.SetProgress(nullptr);
    progress.reset();
    return FinishOutput(output, failed ? 1 : 0);
}

int RunList(const Options& options, Output& output)
{
    if (const auto status = LoadBase(options, output).exitStatus)
        return *status;
    // Each line as the check output shows it: the signature, read like a
    // description, and the description.
    const Descriptions descriptions(TypeBase);
    const auto entries = ListTypeBase();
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
        output.Err(ProgramLine(kBaseNotFound));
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
