// How the batch shares its names out, as small pure functions of the counts
// it keeps, so that the shares can be tested apart from any thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kelvane::cli {

// What a worker takes at once: a fair share of what waits, so no worker sits
// idle behind another's run, but not so little that the workers queue for the
// lock instead of checking files.
inline constexpr std::uint64_t kMinRun = 8;
inline constexpr std::uint64_t kMaxRun = 16;
// A further worker starts for each so many names waiting.
inline constexpr std::uint64_t kNamesPerWorker = 16;

// The run a worker takes of waiting names, with workers (at least 1) sharing them.
constexpr std::uint64_t RunLength(std::uint64_t waiting, std::uint64_t workers)
{
    return std::min(waiting, std::clamp<std::uint64_t>(waiting / workers, kMinRun, kMaxRun));
}

// The idle workers to wake for waiting names: those awake take what they can,
// a run of kMaxRun each, and others are woken only for the runs beyond that,
// since every wake-up costs a switch; never more than are idle.
constexpr std::uint64_t WorkersToWake(std::uint64_t waiting, std::uint64_t awake, std::uint64_t idle)
{
    const std::uint64_t covered = awake * kMaxRun;
    const std::uint64_t wanted = waiting > covered ? (waiting - covered + kMinRun - 1) / kMinRun : 0;
    return std::min(wanted, idle);
}

// The workers a run wants with waiting names: at least 2 once it wants any,
// one more for each kNamesPerWorker, and no more than jobs.
constexpr std::uint64_t WorkersWanted(std::uint64_t waiting, std::uint64_t jobs)
{
    return std::min(jobs, std::max<std::uint64_t>(2, waiting / kNamesPerWorker));
}

}  // namespace kelvane::cli
