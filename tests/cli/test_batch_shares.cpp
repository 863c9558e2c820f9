// The batch's shares of names: the run a worker takes, the workers woken for
// what is published, and the workers a run wants. Each row's numbers are
// worked out by hand from the rules of batch_shares.h.
#include <gtest/gtest.h>

#include <cstdint>

#include "batch_shares.h"

namespace kelvane::cli {
namespace {

struct RunCase {
    const char* name;
    std::uint64_t waiting, workers, run;
};
// gtest finds this function through the namespace of the struct and prints the row's name in a
// failure instead of the struct's bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunLengths : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunLengths, AreAFairShareWithinTheirBounds)
{
    EXPECT_EQ(RunLength(GetParam().waiting, GetParam().workers), GetParam().run);
}

// The rows agree with waiting divided by workers, held between 8 and 16 and no more than what
// waits: 48 / 4 is 12, 40 / 8 is 5 and becomes 8, 1000 / 2 is 500 and becomes 16, and 5 waiting
// stay 5. The last argument makes the row's name part of the test's name, so it must be unique in
// the list and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shares, RunLengths,
                         ::testing::Values(RunCase{"FewerThanTheLeastRunAreTakenWhole", 5, 4, 5},
                                           RunCase{"OneNameIsARunOfOne", 1, 8, 1},
                                           RunCase{"ASmallShareIsRaisedToTheLeastRun", 40, 8, 8},
                                           RunCase{"AFairShareBetweenTheBounds", 48, 4, 12},
                                           RunCase{"ALargeShareIsCutToTheLongestRun", 1000, 2, 16},
                                           RunCase{"OneWorkerTakesTheLongestRun", 64, 1, 16},
                                           RunCase{"NothingWaitingIsNoRun", 0, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WakeCase {
    const char* name;
    std::uint64_t waiting, awake, idle, wake;
};
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class Wakes : public ::testing::TestWithParam<WakeCase> {};

TEST_P(Wakes, AreForTheRunsTheAwakeCannotTake)
{
    EXPECT_EQ(WorkersToWake(GetParam().waiting, GetParam().awake, GetParam().idle), GetParam().wake);
}

// A worker awake counts for 16 names and a woken one for 8. Two awake cover 32, and the 33rd name
// wakes one more. With all asleep, 9 names are one run of 8 and a part of a second, so two wake;
// 1000 names would take 125 workers, but only the 4 idle ones can be woken.
INSTANTIATE_TEST_SUITE_P(Shares, Wakes,
                         ::testing::Values(WakeCase{"AllAsleepOneLeastRun", 8, 0, 4, 1},
                                           WakeCase{"AllAsleepAPartRunCountsWhole", 9, 0, 4, 2},
                                           WakeCase{"AllAsleepManyRunsWakeEveryIdle", 1000, 0, 4, 4},
                                           WakeCase{"TheAwakeCoverWhatWaits", 32, 2, 6, 0},
                                           WakeCase{"TheRestBeyondTheAwakeIsWoken", 33, 2, 6, 1},
                                           WakeCase{"NoneIdleNoneWoken", 500, 3, 0, 0},
                                           WakeCase{"NothingWaitingWakesNobody", 0, 0, 8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WantCase {
    const char* name;
    std::uint64_t waiting, jobs, wanted;
};
void PrintTo(const WantCase& c, std::ostream* os) { *os << c.name; }

class Wants : public ::testing::TestWithParam<WantCase> {};

TEST_P(Wants, GrowWithWhatWaitsUpToTheJobs)
{
    EXPECT_EQ(WorkersWanted(GetParam().waiting, GetParam().jobs), GetParam().wanted);
}

// At sixteen names to a worker, 64 names want 4. The jobs are the upper bound: 1000 names stop at
// 6 workers, and with one job 64 names get one.
INSTANTIATE_TEST_SUITE_P(Shares, Wants,
                         ::testing::Values(WantCase{"FewWaitingStartTwo", 20, 8, 2},
                                           WantCase{"OneMoreForEachSixteen", 64, 8, 4},
                                           WantCase{"NoMoreThanTheJobs", 1000, 6, 6},
                                           WantCase{"OneJobOneWorker", 64, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::cli
