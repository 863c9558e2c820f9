// libkelvane's cost over the core's own calls, on the shipped base: a buffer
// named through kelvane_identify_buffer() against the core's ReadHead of the
// same bytes and Identify on a table of its own, and a file named by path
// against the core's InputFile and the same two. Each pair
// runs on heads that match the first slot (the shortest search), one in the
// middle of the base and none (the whole base searched). bench/library reads
// the medians and prints the ratios.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "determination.h"
#include "file_access.h"
#include "kelvane.h"
#include "temp_dir.h"
#include "type_base.h"

namespace {

using namespace kelvane;

struct Head {
    const char* name;
    std::string_view bytes;
};

// A PNG (slot 1), an OpenType font (line 237 of 472), and bytes that no entry
// names.
constexpr Head kHeads[] = {
    {"Slot1", "\x89PNG\r\n\x1a\n"},
    {"Middle", "OTTO"},
    {"NoMatch", "\xfe\xfd\xfc\xfb"},
};

const TypeTable& CoreBase()
{
    static const std::unique_ptr<TypeTable> table = [] {
        auto loaded = std::make_unique<TypeTable>();
        LoadTypeBase(*loaded, std::string(KELVANE_SHIPPED_BASE));
        return loaded;
    }();
    return *table;
}

const kelvane_base* LibraryBase()
{
    static kelvane_base* const base = [] {
        kelvane_base* opened = kelvane_base_open(KELVANE_SHIPPED_BASE, nullptr);
        if (opened == nullptr)
            throw std::runtime_error("the shipped base did not open");
        return opened;
    }();
    return base;
}

const std::string& FileOf(int head)
{
    static const testing::TempDir folder;
    static const std::string files[] = {folder.Write("slot1", kHeads[0].bytes), folder.Write("middle", kHeads[1].bytes),
                                        folder.Write("nomatch", kHeads[2].bytes)};
    return files[head];
}

int CoreSlot(ByteSource& source) { return Identify(source, CoreBase()).slot; }

void BM_CoreBuffer(benchmark::State& state)
{
    const std::string_view bytes = kHeads[state.range(0)].bytes;
    for (auto _ : state) {
        MemorySource source(bytes);
        benchmark::DoNotOptimize(CoreSlot(source));
    }
    state.SetLabel(kHeads[state.range(0)].name);
}
BENCHMARK(BM_CoreBuffer)->DenseRange(0, 2);

void BM_LibraryBuffer(benchmark::State& state)
{
    const std::string_view bytes = kHeads[state.range(0)].bytes;
    const kelvane_base* base = LibraryBase();
    kelvane_result result;
    result.struct_size = sizeof result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvane_identify_buffer(base, bytes.data(), bytes.size(), &result));
        benchmark::DoNotOptimize(result.slot);
    }
    MemorySource source(bytes);
    if (result.slot != CoreSlot(source))
        state.SkipWithError("the library and the core name the head differently");
    state.SetLabel(kHeads[state.range(0)].name);
}
BENCHMARK(BM_LibraryBuffer)->DenseRange(0, 2);

void BM_CorePath(benchmark::State& state)
{
    const std::string& path = FileOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        InputFile file(path);
        benchmark::DoNotOptimize(CoreSlot(file));
    }
    state.SetLabel(kHeads[state.range(0)].name);
}
BENCHMARK(BM_CorePath)->DenseRange(0, 2);

void BM_LibraryPath(benchmark::State& state)
{
    const std::string& path = FileOf(static_cast<int>(state.range(0)));
    const kelvane_base* base = LibraryBase();
    kelvane_result result;
    result.struct_size = sizeof result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvane_identify_path(base, path.c_str(), &result));
        benchmark::DoNotOptimize(result.slot);
    }
    state.SetLabel(kHeads[state.range(0)].name);
}
BENCHMARK(BM_LibraryPath)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
