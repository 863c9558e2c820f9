#include "type_base.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#define KELVANE_SSE2 1
#else
#define KELVANE_SSE2 0
#endif

namespace kelvane {

TypeTable TypeBase;

void TypeTable::ClearSlots(int from, int to)
{
    for (int i = from; i < to; ++i) {
        slots_[static_cast<std::size_t>(i)] = cType{};
        patterns_[static_cast<std::size_t>(i)] = Pattern{};
    }
}

void TypeTable::Clear()
{
    // Slots past count_ were never written, patterns included.
    ClearSlots(0, count_);
    count_ = 0;
    text_.clear();
}

namespace {

#if !KELVANE_SSE2
// What one character adds to its place of a pattern, looked up rather than
// tested: where the '?' places begin differs from line to line, and branches on
// it would be mispredicted on most lines.
struct Place {
    std::uint8_t value = 0, mask = 0;
    bool outsideDigits = false;
};

constexpr std::array<Place, 256> kPlaces = [] {
    std::array<Place, 256> places{};
    for (int c = 0; c < 256; ++c) {
        Place& place = places[static_cast<std::size_t>(c)];
        if (c >= '0' && c <= '9')
            place = {static_cast<std::uint8_t>(c - '0'), 0xF, false};
        else if (c != '?')
            place = {0, 0, true};
    }
    return places;
}();
#endif

#if KELVANE_SSE2
// Two sets of twelve nibbles, one a byte lane: packed as a pattern is laid
// out, the first into the low word, the second into the high one, lane 0
// lowest.
__m128i PackNibbles(__m128i first, __m128i second)
{
    // The low byte of each 16-bit pair becomes low | high << 4.
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i a = _mm_and_si128(_mm_or_si128(first, _mm_srli_epi16(first, 4)), lowBytes);
    const __m128i b = _mm_and_si128(_mm_or_si128(second, _mm_srli_epi16(second, 4)), lowBytes);
    return _mm_packus_epi16(a, b);
}
#endif

}  // namespace

// Branch-free: where the '?' places begin differs from line to line, and
// branches on it would be mispredicted on most lines.
TypeTable::Pattern TypeTable::Compile(std::string_view twelve)
{
    static_assert(OutsideDigits == std::uint64_t{1} << 63);
    Pattern p;
#if KELVANE_SSE2
    std::uint64_t low;
    std::uint32_t high;
    std::memcpy(&low, twelve.data(), sizeof low);
    std::memcpy(&high, twelve.data() + sizeof low, sizeof high);
    // Lanes 12-15 are zeros: no digits, and kept out of the test for others.
    const __m128i c = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(low)),
                                         _mm_cvtsi32_si128(static_cast<int>(high)));
    const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i isWildcard = _mm_cmpeq_epi8(c, _mm_set1_epi8('?'));
    const bool outsideDigits = (~_mm_movemask_epi8(_mm_or_si128(isDigit, isWildcard)) & 0x0FFF) != 0;
    const __m128i packed = _mm_or_si128(
        PackNibbles(_mm_and_si128(digit, isDigit), _mm_and_si128(_mm_set1_epi8(0x0F), isDigit)),
        _mm_set1_epi64x(static_cast<long long>(std::uint64_t{outsideDigits} << 63)));
    static_assert(sizeof p == sizeof packed && offsetof(Pattern, value) == 0 && offsetof(Pattern, mask) == 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&p), packed);  // a vector type may alias any object
#else
    bool outsideDigits = false;
    for (int i = 0; i < SignatureLength; ++i) {
        const Place& place = kPlaces[static_cast<unsigned char>(twelve[static_cast<std::size_t>(i)])];
        p.value |= std::uint64_t{place.value} << (4 * i);
        p.mask |= std::uint64_t{place.mask} << (4 * i);
        outsideDigits |= place.outsideDigits;
    }
    const std::uint64_t outside = std::uint64_t{outsideDigits} << 63;
    p.value |= outside;
    p.mask |= outside;
#endif
    return p;
}

inline void TypeTable::Store(const char* line, std::size_t length)
{
    const auto index = static_cast<std::size_t>(count_);
    cType& slot = slots_[index];
    std::memcpy(slot.Signature.data(), line, SignatureLength);
    slot.SignatureLen = SignatureLength;
    slot.Description = std::string_view(line + SignatureLength + 1, length - (SignatureLength + 1));
    patterns_[index] = Compile(std::string_view(line, SignatureLength));
    ++count_;
}

bool TypeTable::Append(std::string_view signature, std::string_view description)
{
    if (count_ == MaxTypes || signature.size() != SignatureLength || description.empty())
        return false;
    const std::size_t length = SignatureLength + 1 + description.size();
    text_.push_back(std::make_unique_for_overwrite<char[]>(length));
    char* line = text_.back().get();
    std::memcpy(line, signature.data(), SignatureLength);
    line[SignatureLength] = ' ';
    std::memcpy(line + SignatureLength + 1, description.data(), description.size());
    Store(line, length);
    return true;
}

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFileMark = 26;  // Ctrl-Z
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The block for a source of unknown size, and the least room a line that
// outgrows its block is moved to.
constexpr std::size_t kChunk = 64 * 1024;
// A source that reports a size up to this is read into a block of that size:
// well above a full base of long descriptions. Past it, reading goes on in
// chunks, since the loader stops at the last slot and the rest of a large file
// is never needed.
constexpr std::uint64_t kWholeSourceLimit = 16 * 1024 * 1024;
// Storage a base may hold beyond twice its descriptions before they are
// packed into a block of their own.
constexpr std::size_t kCompactAbove = 1024 * 1024;

// Scanners. Find gives the first LF, CR or Ctrl-Z in [p, end), or end; Marks
// gives, for the 64 bytes at p, one bit a byte: breaks for LF and Ctrl-Z,
// returns for CR.
struct Window {
    static constexpr std::ptrdiff_t kBytes = 64;
    std::uint64_t breaks = 0, returns = 0;
};

struct PortableScan {
    static const char* Find(const char* p, const char* end)
    {
        for (; p != end; ++p)
            if (*p == kLineFeed || *p == kCarriageReturn || *p == kEndOfFileMark)
                return p;
        return end;
    }
    static Window Marks(const char* p)
    {
        Window w;
        for (int i = 0; i < Window::kBytes; ++i) {
            w.breaks |= std::uint64_t{p[i] == kLineFeed || p[i] == kEndOfFileMark} << i;
            w.returns |= std::uint64_t{p[i] == kCarriageReturn} << i;
        }
        return w;
    }
};

#if KELVANE_SSE2
// LF (0x0A) and Ctrl-Z (0x1A) differ only in bit 4: one test finds both.
static_assert((kLineFeed | 0x10) == kEndOfFileMark);

struct Sse2Scan {
    static const char* Find(const char* p, const char* end)
    {
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int found = _mm_movemask_epi8(_mm_or_si128(Breaks(bytes), Returns(bytes)));
            if (found != 0)
                return p + __builtin_ctz(static_cast<unsigned>(found));
        }
        return PortableScan::Find(p, end);
    }
    static Window Marks(const char* p)
    {
        Window w;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            w.breaks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(Breaks(bytes)))} << 16 * i;
            w.returns |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(Returns(bytes)))} << 16 * i;
        }
        return w;
    }

private:
    static __m128i Breaks(__m128i bytes)
    {
        return _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x10)), _mm_set1_epi8(kEndOfFileMark));
    }
    static __m128i Returns(__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCarriageReturn)); }
};

#define KELVANE_AVX2 gnu::target("avx2,bmi")

// Its vectors are made once per scanner and hidden from the optimizer, which
// would otherwise make them afresh for every window, three instructions each.
class Avx2Scan {
public:
    [[KELVANE_AVX2]] Avx2Scan()
        : bit4_(Kept(_mm256_set1_epi8(0x10))),
          mark_(Kept(_mm256_set1_epi8(kEndOfFileMark))),
          cr_(Kept(_mm256_set1_epi8(kCarriageReturn)))
    {
    }

    [[KELVANE_AVX2]] Window Marks(const char* p) const
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return {Mask(Breaks(low)) | Mask(Breaks(high)) << 32, Mask(Returns(low)) | Mask(Returns(high)) << 32};
    }

private:
    [[KELVANE_AVX2]] static __m256i Kept(__m256i v)
    {
        asm("" : "+x"(v));
        return v;
    }
    [[KELVANE_AVX2]] __m256i Breaks(__m256i bytes) const
    {
        return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, bit4_), mark_);
    }
    [[KELVANE_AVX2]] __m256i Returns(__m256i bytes) const { return _mm256_cmpeq_epi8(bytes, cr_); }
    [[KELVANE_AVX2]] static std::uint64_t Mask(__m256i hits)
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    }

    __m256i bit4_, mark_, cr_;
};
using GeneralScan = Sse2Scan;
#else
using GeneralScan = PortableScan;
#endif

// Where taking plain lines stopped: the start of the line not taken, and its
// number; stopped when visit asked to stop.
struct PlainLinesTaken {
    const char* line;
    int number;
    bool stopped;
};

// Takes the lines at [line, end) that lie whole there and hold no CR or Ctrl-Z
// but the CR of a CR LF: most lines of a base. It stops at any other line, and
// near the end of the data, where the general way takes over.
//
// The data is looked at in windows of 64 bytes, found in one go, and lines are
// taken from the bits of their LFs. Where a line ends, then, never decides
// where the next look goes: a scan from each line's start would wait on the
// end of the line before for every line, and mispredict its loop's exit.
template <class Scan, class Visit>
PlainLinesTaken TakePlainLines(const char* line, const char* end, int number, Visit visit)
{
    if (end - line < Window::kBytes)
        return {line, number, false};
    const Scan scan;
    for (const char* window = line, *const last = end - Window::kBytes; window <= last; window += Window::kBytes) {
        const Window marks = scan.Marks(window);
        // A CR that is not part of a CR LF: lines are taken up to the one
        // holding it. A Ctrl-Z among the breaks, below, stops them the same way.
        // A CR last in its window counts as such too, the byte after it left
        // unread: the line it ends, about one in 64, then goes the general way.
        const std::uint64_t lone = marks.returns & ~(marks.breaks >> 1);
        const std::uint64_t beforeLone = lone == 0 ? ~std::uint64_t{0} : (lone & (std::uint64_t{0} - lone)) - 1;
        for (std::uint64_t ends = marks.breaks & beforeLone; ends != 0; ends &= ends - 1) {
            const char* const lf = window + __builtin_ctzll(ends);
            if (*lf != kLineFeed)
                return {line, number, false};
            const std::size_t length = static_cast<std::size_t>(lf - line);
            if (!visit(number, line, length - (length != 0 && lf[-1] == kCarriageReturn)))
                return {line, number, true};
            line = lf + 1;
            ++number;
        }
        if (lone != 0)
            return {line, number, false};
    }
    return {line, number, false};
}

// The loop of plain lines twice, the visit inlined into each: for any
// processor, and for one with AVX2. The visit is taken by value, so what it
// holds stays in registers.
template <class Visit>
PlainLinesTaken TakePlainLinesAnywhere(const char* line, const char* end, int number, Visit visit)
{
    return TakePlainLines<GeneralScan>(line, end, number, visit);
}

#if KELVANE_SSE2
template <class Visit>
[[KELVANE_AVX2, gnu::flatten]] PlainLinesTaken TakePlainLinesAvx2(const char* line, const char* end, int number,
                                                                   Visit visit)
{
    return TakePlainLines<Avx2Scan>(line, end, number, visit);
}
#endif

bool HasAvx2()
{
#if KELVANE_SSE2
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#else
    return false;
#endif
}

template <class Visit>
PlainLinesTaken TakePlainLines(bool avx2, const char* line, const char* end, int number, Visit& visit)
{
#if KELVANE_SSE2
    if (avx2)
        return TakePlainLinesAvx2(line, end, number, visit);
#endif
    return TakePlainLinesAnywhere(line, end, number, visit);
}

// Line text in place: the bytes before the first Ctrl-Z, with every CR taken
// out. Returns the text's length.
std::size_t CleanLine(char* raw, std::size_t length)
{
    if (const void* mark = std::memchr(raw, kEndOfFileMark, length))
        length = static_cast<std::size_t>(static_cast<const char*>(mark) - raw);
    return static_cast<std::size_t>(std::remove(raw, raw + length, kCarriageReturn) - raw);
}

// Splits a source into the base's lines. Bytes are read into blocks, and a line
// always lies whole in one block: one that runs past the end of its block moves
// to a new block with room to grow. The text of a line is made in place, so it
// stays valid as long as its block is kept. When reading leaves a block, held()
// tells whether text in it was kept: then the block stays in the caller's list,
// else it is freed.
template <class Held>
class LineSplitter {
public:
    LineSplitter(ByteSource& source, std::vector<std::unique_ptr<char[]>>& blocks, Held held)
        : source_(source), blocks_(blocks), held_(held)
    {
        // One byte more than the size, so the read that meets the end has room
        // and a file that grew since is still read on.
        const std::uint64_t size = source.Size();
        cap_ = size > 0 && size <= kWholeSourceLimit ? static_cast<std::size_t>(size) + 1 : kChunk;
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(cap_));
        data_ = blocks_.back().get();
        heldBytes_ = cap_;
    }

    // The bytes of the blocks kept so far, the current one included.
    std::size_t HeldBytes() const { return heldBytes_; }

    // Calls visit(number, text, length) for each line, numbered from 1 by the
    // LFs, until it returns false or the base ends.
    template <class Visit>
    void Run(Visit&& visit)
    {
        while (end_ - pos_ < kUtf8Bom.size() && Fill()) {
        }
        if (end_ - pos_ >= kUtf8Bom.size() && std::memcmp(data_ + pos_, kUtf8Bom.data(), kUtf8Bom.size()) == 0)
            pos_ = scan_ = kUtf8Bom.size();
        for (int number = 1;; ++number) {
            // The place in the data is kept in registers in that loop rather
            // than in the members, which every stored byte might alias.
            const PlainLinesTaken taken = TakePlainLines(avx2_, data_ + pos_, data_ + end_, number, visit);
            if (taken.stopped)
                return;
            number = taken.number;
            pos_ = scan_ = static_cast<std::size_t>(taken.line - data_);

            // Any other line, and reading on.
            if (number > 1) {
                while (pos_ == end_)
                    if (!Fill())
                        return;
                if (data_[pos_] == kEndOfFileMark)
                    return;
            }
            std::size_t length = 0;
            const char* const lf = FindLineEnd(length);
            // Only now: reading on may have moved the line to another block.
            char* const text = data_ + pos_;
            if (lf != nullptr) {
                pos_ = scan_ = static_cast<std::size_t>(lf - data_) + 1;
            } else {
                if (pos_ == end_)
                    return;
                length = CleanLine(text, end_ - pos_);
                pos_ = scan_ = end_;
            }
            if (!visit(number, text, length))
                return;
        }
    }

private:
    // The LF that ends the line at pos_, reading on as needed; nullptr when the
    // data ends first. length is the line's text: most lines hold no CR or
    // Ctrl-Z, or only the CR of a CR LF, and are passed in one scan.
    const char* FindLineEnd(std::size_t& length)
    {
        bool plain = true;
        for (;;) {
            const char* const end = data_ + end_;
            if (plain) {
                const char* hit = GeneralScan::Find(data_ + scan_, end);
                scan_ = static_cast<std::size_t>(hit - data_);
                if (hit != end) {
                    if (*hit == kLineFeed) {
                        length = scan_ - pos_;
                        return hit;
                    }
                    if (*hit == kCarriageReturn && hit + 1 != end && hit[1] == kLineFeed) {
                        length = scan_ - pos_;
                        return hit + 1;
                    }
                    // A CR last in the data may yet be followed by LF.
                    plain = *hit == kCarriageReturn && hit + 1 == end;
                }
            }
            if (!plain) {
                if (const void* found = std::memchr(data_ + scan_, kLineFeed, end_ - scan_)) {
                    const char* lf = static_cast<const char*>(found);
                    length = CleanLine(data_ + pos_, static_cast<std::size_t>(lf - data_) - pos_);
                    return lf;
                }
                scan_ = end_;
            }
            if (!Fill())
                return nullptr;
        }
    }

    // Reads once more; false at the end of the data.
    bool Fill()
    {
        if (ended_)
            return false;
        if (end_ == cap_)
            MoveToNewBlock();
        const std::size_t got = source_.Read(data_ + end_, cap_ - end_);
        if (got == 0)
            ended_ = true;
        end_ += got;
        return got != 0;
    }

    // The unfinished line at pos_ goes to a new block; the room doubles with
    // the line, so a line of any length is copied a bounded number of times.
    void MoveToNewBlock()
    {
        const std::size_t partial = end_ - pos_;
        const std::size_t cap = std::max(kChunk, 2 * partial);
        auto next = std::make_unique_for_overwrite<char[]>(cap);
        std::memcpy(next.get(), data_ + pos_, partial);
        if (held_()) {
            blocks_.push_back(std::move(next));
        } else {
            heldBytes_ -= cap_;
            blocks_.back() = std::move(next);
        }
        heldBytes_ += cap;
        data_ = blocks_.back().get();
        cap_ = cap;
        scan_ -= pos_;
        end_ = partial;
        pos_ = 0;
    }

    ByteSource& source_;
    std::vector<std::unique_ptr<char[]>>& blocks_;
    char* data_ = nullptr;
    std::size_t cap_ = 0;
    // The current line starts at pos_ and holds no break or mark before scan_.
    std::size_t pos_ = 0, scan_ = 0, end_ = 0;
    Held held_;
    const bool avx2_ = HasAvx2();  // chosen once per reading
    std::size_t heldBytes_ = 0;
    bool ended_ = false;
};

}  // namespace

void ReadBaseLines(ByteSource& source, const BaseLineVisitor& visit)
{
    std::vector<std::unique_ptr<char[]>> blocks;
    LineSplitter lines(source, blocks, [] { return false; });
    lines.Run([&visit](int number, const char* text, std::size_t length) {
        return visit(number, std::string_view(text, length));
    });
}

void LoadTypeBase(TypeTable& table, ByteSource& source)
{
    // The old descriptions go at once; their slots are overwritten, and those
    // past the new count are cleared on every path, an error included.
    const int previous = table.count_;
    table.count_ = 0;
    table.text_.clear();
    struct ClearRest {
        TypeTable& table;
        int previous;
        ~ClearRest() { table.ClearSlots(table.count_, previous); }
    } clearRest{table, previous};

    int countAtBlock = 0;  // entries stored when reading entered the current block
    LineSplitter lines(source, table.text_, [&] {
        const bool held = table.count_ != countAtBlock;
        countAtBlock = table.count_;
        return held;
    });
    lines.Run([table = &table](int, const char* text, std::size_t length) {
        if (length > SignatureLength + 1)
            table->Store(text, length);
        return table->count_ != MaxTypes;
    });

    // A large file read in one go whose entries are a small part of it (short
    // lines, or lines past the last slot) would be held whole: the
    // descriptions move to a block of their own.
    if (lines.HeldBytes() <= kCompactAbove)
        return;
    std::size_t described = 0;
    for (int i = 0; i < table.count_; ++i)
        described += table.slots_[static_cast<std::size_t>(i)].Description.size();
    if (lines.HeldBytes() > 2 * described + kCompactAbove) {
        auto block = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(described, 1));
        char* out = block.get();
        for (int i = 0; i < table.count_; ++i) {
            std::string_view& description = table.slots_[static_cast<std::size_t>(i)].Description;
            std::memcpy(out, description.data(), description.size());
            description = std::string_view(out, description.size());
            out += description.size();
        }
        table.text_.clear();
        table.text_.push_back(std::move(block));
    }
}

void LoadTypeBaseFromBytes(TypeTable& table, std::string_view bytes)
{
    MemorySource source(bytes);
    LoadTypeBase(table, source);
}

bool LoadTypeBase(TypeTable& table, const std::string& path)
{
    if (!IsRegularFile(path)) {
        table.Clear();
        return false;
    }
    InputFile file(path);
    if (!file.IsRegular()) {  // swapped for something else since the test above
        table.Clear();
        return false;
    }
    LoadTypeBase(table, file);
    return true;
}

bool LoadTypeBase() { return LoadTypeBase(TypeBase, std::string(BaseFileName)); }

BaseListing ListTypeBase(const TypeTable& table)
{
    BaseListing listing;
    std::size_t size = 0;
    for (int i = 1; i <= table.Count(); ++i)
        size += table.Slot(i).Description.size() + 3;
    listing.Text.reserve(size);
    for (int i = 1; i <= table.Count() && table.Slot(i).InUse(); ++i) {
        listing.Text += table.Slot(i).Description;
        listing.Text += ";\r\n";
        ++listing.Count;
    }
    return listing;
}

}  // namespace kelvane
