#include "commands.h"

#include <memory>
#include <system_error>

#include "base_check.h"
#include "base_lookup.h"
#include "batch.h"
#include "file_access.h"
#include "type_base.h"
#include "text.h"
#include "walk.h"

namespace kelvane::cli {

namespace {

constexpr std::string_view kBaseNotFound = "Базы не найдены";
constexpr int kUnreadableBase = 2;

// Loads TypeBase by the lookup order; the exit status when the run must end.
std::optional<int> LoadBase(const Options& options, Output& output)
{
    const auto path = LocateBase(options.base);
    if (!path) {
        output.Err(ProgramLine(kBaseNotFound));
        return std::nullopt;
    }
    try {
        const auto file = OpenBase(*path);
        LoadTypeBase(TypeBase, *file);
    } catch (const IOError& error) {
        output.Err(ErrorLine(*path, error.what()));
        return kUnreadableBase;
    }
    return std::nullopt;
}

// Flushes stdout; a failed write there fails the run.
int Finish(Output& output, int status)
{
    output.Flush();
    if (output.OutError() == 0)
        return status;
    output.Err(ErrorLine("standard output", ErrnoMessage(output.OutError())));
    return 2;
}

}  // namespace

int RunCheck(const Options& options, Output& output)
{
    if (const auto status = LoadBase(options, output))
        return *status;
    const Checker checker(TypeBase, options.brief);
    const unsigned threads = Threads(options.jobs);
    std::unique_ptr<ParallelSink> parallel;
    if (threads > 1) {
        try {
            parallel = std::make_unique<ParallelSink>(checker, output, threads);
        } catch (const std::system_error&) {
            // No thread to be had: the plain path does the same work.
        }
    }
    bool failed;
    if (parallel) {
        FeedNames(options.files, options.lists, options.recursive, *parallel);
        parallel->Finish();
        failed = parallel->Failed();
    } else {
        SequentialSink sink(checker, output);
        FeedNames(options.files, options.lists, options.recursive, sink);
        failed = sink.Failed();
    }
    return Finish(output, failed ? 1 : 0);
}

int RunList(const Options& options, Output& output)
{
    if (const auto status = LoadBase(options, output))
        return *status;
    const Checker checker(TypeBase, false);
    std::string line;
    for (int i = 1; i <= TypeBase.Count(); ++i) {
        line.clear();
        AppendEscaped(line, TypeBase.Slot(i).SignatureText());
        line.append(1, ' ').append(checker.Display(i)).append(1, '\n');
        output.Out(line);
    }
    output.Out("Всего: " + std::to_string(TypeBase.Count()) + "\n");
    return Finish(output, 0);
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
    int problems;
    try {
        const auto file = OpenBase(*path);
        std::string line;
        problems = CheckTypeBase(*file, [&](const BaseProblem& problem) {
            line = prefix;
            line.append(":").append(std::to_string(problem.Line)).append(": ");
            AppendEscaped(line, problem.Message);
            line.append(1, '\n');
            output.Out(line);
        });
    } catch (const IOError& error) {
        output.Err(ErrorLine(*path, error.what()));
        return Finish(output, kUnreadableBase);
    }
    return Finish(output, problems > 0 ? 1 : 0);
}

}  // namespace kelvane::cli
