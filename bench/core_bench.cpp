// Micro-benchmarks of the core's hot paths, each beside the plain work it cannot
// beat: loading a full base against reading its file into memory (and the
// shipped base, as a record of what a start costs), and a base
// search with no match against a memcmp of the code with every signature.
//
// The base is generated: 5000 lines of digit signatures, about one in three with
// '?' places, and descriptions of the length of real ones (Cyrillic in UTF-8), so
// each description needs its own allocation as real ones do.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "determination.h"
#include "file_access.h"
#include "temp_dir.h"
#include "type_base.h"

namespace {

using namespace kelvane;

// No signature of the generated base agrees with this code, so a search for it
// walks all 5000 slots.
constexpr std::string_view kNoMatchCode = "255254253252";

std::string Signature(std::mt19937& random)
{
    char text[SignatureLength + 1];
    for (int group = 0; group < HeadLength; ++group)
        std::snprintf(text + group * 3, 4, "%03u", static_cast<unsigned>(random() % 250));
    // Real bases pin the first two bytes and leave the rest open more often
    // than not; a third of these lines do the same.
    if (random() % 3 == 0)
        for (int i = 6 + static_cast<int>(random() % 6); i < SignatureLength; ++i)
            text[i] = '?';
    return std::string(text, SignatureLength);
}

std::string Description(std::mt19937& random)
{
    static constexpr std::string_view kWords[] = {"Архив",       "Документ",    "Изображение", "Исполняемый файл",
                                                  "Звукозапись", "Видеофайл",   "Шрифт",       "База данных",
                                                  "Таблица",     "Образ диска", "сжатый",      "старого формата"};
    std::string text;
    const int words = 2 + static_cast<int>(random() % 3);
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += ' ';
        text += kWords[random() % std::size(kWords)];
    }
    text +=
        " (.x" + std::to_string(random() % 1000) + "; application/x-kelvane-" + std::to_string(random() % 100) + ")";
    return text;
}

bool Agrees(std::string_view signature, std::string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i)
        if (signature[i] != '?' && signature[i] != code[i])
            return false;
    return true;
}

// Files live in a folder of their own for the run and go with it.
class Workspace {
public:
    Workspace()
    {
        std::mt19937 random(20240607);
        std::string base;
        for (int i = 0; i < MaxTypes; ++i) {
            std::string signature;
            do
                signature = Signature(random);
            while (Agrees(signature, kNoMatchCode));
            base += signature + ' ' + Description(random) + "\r\n";
        }
        basePath_ = folder_.Write("Types.dat", base);
        baseBytes_ = base;
        // Its head gives the no-match code, so its check is the slowest one.
        smallPath_ = folder_.Write("small.bin", std::string("\xFF\xFE\xFD\xFC", 4) + std::string(400, 'z'));
    }

    const std::string& BasePath() const { return basePath_; }
    const std::string& BaseBytes() const { return baseBytes_; }
    const std::string& SmallPath() const { return smallPath_; }

private:
    kelvane::testing::TempDir folder_;
    std::string basePath_, baseBytes_, smallPath_;
};

const Workspace& Files()
{
    static const Workspace workspace;
    return workspace;
}

// A table is 5000 slots; kept off the stack and loaded once per process.
const TypeTable& FullBase()
{
    static const std::unique_ptr<TypeTable> table = [] {
        auto loaded = std::make_unique<TypeTable>();
        LoadTypeBase(*loaded, Files().BasePath());
        if (loaded->Count() != MaxTypes)
            throw std::runtime_error("the generated base did not fill the table");
        return loaded;
    }();
    return *table;
}

void BM_LoadTypeBase(benchmark::State& state)
{
    auto table = std::make_unique<TypeTable>();
    for (auto _ : state) {
        LoadTypeBase(*table, Files().BasePath());
        benchmark::DoNotOptimize(table->Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Files().BaseBytes().size()));
}
BENCHMARK(BM_LoadTypeBase);

// As at start-up: an empty table, so every description is a new allocation
// (a reloaded table keeps the capacity of its old descriptions).
void BM_LoadTypeBase_EmptyTable(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<TypeTable>();
        state.ResumeTiming();
        LoadTypeBase(*table, Files().BasePath());
        benchmark::DoNotOptimize(table->Count());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Files().BaseBytes().size()));
}
BENCHMARK(BM_LoadTypeBase_EmptyTable);

// The base a run of the program reads: the shipped one, at start-up into an
// empty table.
void BM_LoadTypeBase_Shipped(benchmark::State& state)
{
    const std::string path = KELVANE_SHIPPED_BASE;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<TypeTable>();
        state.ResumeTiming();
        LoadTypeBase(*table, path);
        benchmark::DoNotOptimize(table->Count());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTypeBase_Shipped);

// What any loader pays first: the base file's bytes in memory.
void BM_ReadBaseFileOnly(benchmark::State& state)
{
    std::string bytes;
    for (auto _ : state) {
        const int fd = ::open(Files().BasePath().c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ::fstat(fd, &st);
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Files().BaseBytes().size()));
}
BENCHMARK(BM_ReadBaseFileOnly);

void BM_FindType_NoMatch(benchmark::State& state)
{
    const TypeTable& table = FullBase();
    std::string code(kNoMatchCode);
    for (auto _ : state) {
        benchmark::DoNotOptimize(code.data());
        const cType* match = FindType(code, table);
        benchmark::DoNotOptimize(match);
    }
    if (FindType(code, table) != nullptr)
        state.SkipWithError("the no-match code matched");
    state.SetItemsProcessed(state.iterations() * MaxTypes);
}
BENCHMARK(BM_FindType_NoMatch);

using SignatureBytes = std::array<char, SignatureLength>;

// The same scan without '?': an exact 12-byte compare against each signature.
// Placed as the core's scan is, at the start of a cache line, so that neither
// loop gains or loses by where the linker happened to put it.
[[gnu::noinline, gnu::aligned(64)]] const SignatureBytes* MemcmpScan(const char* code, const SignatureBytes* p,
                                                                     const SignatureBytes* end)
{
    for (; p != end; ++p)
        if (std::memcmp(p->data(), code, SignatureLength) == 0)
            return p;
    return nullptr;
}

void BM_MemcmpAllSignatures(benchmark::State& state)
{
    const TypeTable& table = FullBase();
    std::vector<SignatureBytes> signatures;
    for (int i = 1; i <= table.Count(); ++i)
        signatures.push_back(table.Slot(i).Signature);
    std::string code(kNoMatchCode);
    for (auto _ : state) {
        benchmark::DoNotOptimize(code.data());
        const SignatureBytes* match = MemcmpScan(code.data(), signatures.data(), signatures.data() + signatures.size());
        benchmark::DoNotOptimize(match);
    }
    state.SetItemsProcessed(state.iterations() * MaxTypes);
}
BENCHMARK(BM_MemcmpAllSignatures);

void BM_FindType_Slot1(benchmark::State& state)
{
    const TypeTable& table = FullBase();
    std::string code(table.Slot(1).SignatureText());
    for (char& c : code)
        if (c == '?')
            c = '0';
    for (auto _ : state) {
        benchmark::DoNotOptimize(code.data());
        const cType* match = FindType(code, table);
        benchmark::DoNotOptimize(match);
    }
    if (FindType(code, table) != &table.Slot(1))
        state.SkipWithError("slot 1 did not match");
}
BENCHMARK(BM_FindType_Slot1);

void BM_MakeFileCode(benchmark::State& state)
{
    Head head;
    head.Bytes = {'m', 'z', 0x90, 0x03};
    head.Length = HeadLength;
    for (auto _ : state) {
        benchmark::DoNotOptimize(head);
        FileCode code = MakeFileCode(head);
        benchmark::DoNotOptimize(code.data());
    }
}
BENCHMARK(BM_MakeFileCode);

// Open, read the head, search all 5000 slots in vain, build the line: the whole
// check of one file that sits in the page cache.
void BM_DetermineType_CachedFile(benchmark::State& state)
{
    const TypeTable& table = FullBase();
    const std::string& path = Files().SmallPath();
    for (auto _ : state) {
        std::string line = DetermineType(path, table);
        benchmark::DoNotOptimize(line.data());
    }
    if (DetermineType(path, table) != std::string(kNoMatchCode) + ' ' + std::string(UnknownFormat))
        state.SkipWithError("the small file was not the no-match case");
}
BENCHMARK(BM_DetermineType_CachedFile);

}  // namespace

BENCHMARK_MAIN();
