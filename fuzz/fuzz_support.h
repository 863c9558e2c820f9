// What the fuzz targets share: the rule check that aborts like a crash, and a
// source that hands its bytes out a few at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "file_access.h"

namespace kelvane::fuzzing {

// A broken rule aborts, so that libFuzzer keeps the input as it keeps a crash.
inline void Require(bool ok, const char* rule)
{
    if (!ok) {
        std::fprintf(stderr, "broken rule: %s\n", rule);
        std::abort();
    }
}

// Hands the bytes out a few at a time, so that line breaks, marks and heads fall
// across reads, and, like a sparse file, passes over every run of zeros that the
// reader asks it to skip. Read number wholeRead (from 0), if given, gets all it
// asks for.
class DripSource final : public ByteSource {
public:
    static constexpr std::size_t kNone = ~std::size_t{0};

    DripSource(std::string_view bytes, std::size_t step, std::size_t wholeRead = kNone)
        : bytes_(bytes), step_(step), wholeRead_(wholeRead)
    {
    }
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        const std::size_t most = reads_++ == wholeRead_ ? n : std::min(n, step_);
        const std::size_t count = std::min(most, bytes_.size() - pos_);
        if (count != 0)
            std::memcpy(buffer, bytes_.data() + pos_, count);
        pos_ += count;
        return count;
    }
    std::uint64_t SkipHole() override
    {
        const std::size_t start = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] == '\0')
            ++pos_;
        return pos_ - start;
    }

private:
    std::string_view bytes_;
    std::size_t step_;
    std::size_t wholeRead_;
    std::size_t reads_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace kelvane::fuzzing
