// Byte-for-byte comparison of long outputs: on a difference it says where the
// two first part and shows a little of each from there, instead of printing
// megabytes of both.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::testing {

inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
    const auto at = static_cast<std::size_t>(parted - actual.begin());
    const auto from = at > 40 ? at - 40 : 0;
    const auto around = [from](std::string_view text) {
        return ::testing::PrintToString(std::string(text.substr(std::min(from, text.size()), 120)));
    };
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                         << " expected, first different at byte " << at
                                         << "\n  actual:   " << around(actual) << "\n  expected: " << around(expected);
}

}  // namespace kelvane::testing
