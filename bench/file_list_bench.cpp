// The desktop program's file list filled from a folder of 100,000 files, against
// reading the folder's entries alone. The list is shown (on Qt's offscreen
// platform unless another is set) and the events of the fill are processed, so
// the time is the user's wait until the rows are laid out and painted.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "platform/file_list.h"
#include "temp_dir.h"

namespace {

constexpr int kFiles = 100000;

// Recovered files: numbered names in mixed case, created in a shuffled order so
// that the folder does not hand them out sorted.
class Folder {
public:
    Folder()
    {
        std::vector<int> numbers(kFiles);
        for (int i = 0; i < kFiles; ++i)
            numbers[static_cast<std::size_t>(i)] = i;
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
        static constexpr const char* kForms[] = {"f%07d.jpg", "F%07d.JPG", "Recovered_%07d.doc", "file%07d"};
        for (const int n : numbers) {
            char name[64];
            std::snprintf(name, sizeof name, kForms[n % 4], n);
            const int fd = ::open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                throw std::runtime_error("cannot create the files");
            ::close(fd);
        }
    }
    std::string Path() const { return folder_.Path().string(); }

private:
    kelvane::testing::TempDir folder_;
};

const Folder& Files()
{
    static const Folder folder;
    return folder;
}

void BM_ReadFolderEntriesOnly(benchmark::State& state)
{
    std::size_t count = 0;
    for (auto _ : state) {
        DIR* dir = ::opendir(Files().Path().c_str());
        count = 0;
        while (const dirent* entry = ::readdir(dir)) {
            benchmark::DoNotOptimize(entry->d_name[0]);
            ++count;
        }
        ::closedir(dir);
    }
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_ReadFolderEntriesOnly)->Unit(benchmark::kMillisecond);

void BM_FillFileList(benchmark::State& state)
{
    kelvane::platform::FileList list;
    list.resize(400, 600);
    list.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        list.setFolder(Files().Path());
        QCoreApplication::processEvents();
    }
    if (list.entries()->count() != kFiles)
        state.SkipWithError("the list does not hold every file");
    state.counters["rows"] = list.entries()->count();
}
BENCHMARK(BM_FillFileList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
