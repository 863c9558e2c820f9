#include "determination.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kelvane {

namespace {

// Most files are settled by their first four bytes, so the first read asks for
// no more. A head hidden behind zeros or blanks (sparse or zero-filled files) is
// then scanned in growing chunks rather than byte by byte, and the holes of
// sparse files are passed over without being read.
constexpr std::size_t kFirstRead = HeadLength;
constexpr std::size_t kSecondRead = 4 * 1024;
constexpr std::size_t kBulkRead = HeadReadBuffer;

// A byte is insignificant when it is 0 or 32: only bit 5 may be set.
constexpr std::uint64_t kNotBlankBits = 0xDFDFDFDFDFDFDFDFull;

// bytes were read from offset on.
void Collect(Head& head, const unsigned char* bytes, std::size_t count, std::uint64_t offset)
{
    std::size_t i = 0;
    while (i < count && head.Length < HeadLength) {
        if (count - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & kNotBlankBits) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = bytes[i++];
        if (c != 0 && c != ' ') {
            head.Offsets[static_cast<std::size_t>(head.Length)] = offset + i - 1;
            head.Bytes[static_cast<std::size_t>(head.Length++)] = c;
        }
    }
}

// A code with characters other than digits never comes from a file's head; it
// is compared place by place with the signatures as they were read, a '?' on
// either side agreeing with anything.
int FindSlotByBytes(std::string_view code, const TypeTable& table)
{
    for (int number = 1; number <= table.Count(); ++number) {
        const cType& slot = table.Slot(number);
        bool agrees = true;
        for (std::size_t i = 0; i < code.size() && agrees; ++i)
            agrees = slot.Signature[i] == code[i] || slot.Signature[i] == '?' || code[i] == '?';
        if (agrees)
            return number;
    }
    return 0;
}

// One word and one predictable branch a slot, so that a search through the
// whole base costs about what a memcmp over its signatures does. The loop sits
// at the start of a cache line of its own: where it crossed a line boundary,
// which depended on what else was linked in, it ran at half the speed.
[[gnu::noinline, gnu::aligned(64)]] const TypeTable::Pattern* Scan(std::uint64_t packed, const TypeTable::Pattern* p,
                                                                   const TypeTable::Pattern* end)
{
    while (p != end && !p->Matches(packed))
        ++p;
    return p;
}

// The number of the first slot whose signature agrees with code, or 0.
int FindSlot(std::string_view code, const TypeTable& table)
{
    if (code.size() != SignatureLength)
        return 0;
    const TypeTable::Pattern packed = TypeTable::Compile(code);
    if (packed.mask != TypeTable::AllPlaces)
        return FindSlotByBytes(code, table);
    const TypeTable::Pattern* const first = &table.PatternOf(1);
    const TypeTable::Pattern* const end = first + table.Count();
    const TypeTable::Pattern* const match = Scan(packed.value, first, end);
    return match != end ? static_cast<int>(match - first) + 1 : 0;
}

// Whatever a stream still holds is read and dropped.
void ReadToTheEnd(ByteSource& source)
{
    constexpr std::size_t kChunk = 64 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    while (source.Read(buffer.get(), kChunk) != 0) {
    }
}

}  // namespace

Head ReadHead(ByteSource& source)
{
    Head head;
    const std::uint64_t size = source.Size();
    std::uint64_t pos = 0;
    unsigned char small[kSecondRead];
    std::unique_ptr<unsigned char[]> bulk;
    for (int round = 0; pos < size && head.Length < HeadLength; ++round) {
        std::size_t want = round == 0 ? kFirstRead : round == 1 ? kSecondRead : kBulkRead;
        unsigned char* buffer = small;
        if (want == kBulkRead) {
            if (!bulk)
                bulk = std::make_unique_for_overwrite<unsigned char[]>(kBulkRead);
            buffer = bulk.get();
            // Reading a hole would only make the kernel fill pages with zeros.
            pos += source.SkipHole();
            if (pos >= size)
                break;
        }
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, size - pos));
        // The end of the data is where a read finds it: a file cut short since
        // its size was taken, or one that reports more than it holds (as many
        // in /sys do), ends there with the head collected so far.
        const std::size_t got = source.Read(reinterpret_cast<char*>(buffer), want);
        if (got == 0)
            break;
        Collect(head, buffer, got, pos);
        pos += got;
    }
    head.End = head.Length < HeadLength ? std::min(pos, size) : 0;
    head.SizeZero = size == 0;
    return head;
}

Head ReadHead(const std::string& path)
{
    InputFile file(path);
    return ReadHead(file);
}

std::optional<std::string_view> ReadFileHead(InputFile& file, Origin origin, Head& head)
{
    switch (ReadingOf(file.Kind(), origin)) {
    case Reading::Head: head = ReadHead(file); return std::nullopt;
    case Reading::Stream:
        // A FIFO opened by name reports no size; standard input, none to stop at.
        if (file.Size() != ByteSource::UnknownSize)
            file.ReadAsStream();
        head = ReadHead(file);
        ReadToTheEnd(file);
        return std::nullopt;
    case Reading::None: break;
    }
    return KindText(file.Kind());
}

FileCode MakeFileCode(const Head& head)
{
    FileCode code(HeadLength * 3, '0');
    for (std::size_t i = 0; i < HeadLength; ++i) {
        unsigned value = i < static_cast<std::size_t>(head.Length) ? head.Bytes[i] : 0;
        if (value >= 'a' && value <= 'z')
            value -= 'a' - 'A';
        code[i * 3] = static_cast<char>('0' + value / 100);
        code[i * 3 + 1] = static_cast<char>('0' + value / 10 % 10);
        code[i * 3 + 2] = static_cast<char>('0' + value % 10);
    }
    return code;
}

const cType* FindType(std::string_view code, const TypeTable& table)
{
    const int slot = FindSlot(code, table);
    return slot != 0 ? &table.Slot(slot) : nullptr;
}

Identified Identify(const Head& head, const TypeTable& table)
{
    Identified found{MakeFileCode(head)};
    found.slot = FindSlot(found.code, table);
    found.entry = found.slot != 0 ? &table.Slot(found.slot) : nullptr;
    return found;
}

Identified Identify(ByteSource& source, const TypeTable& table) { return Identify(ReadHead(source), table); }

std::string ResultLine(std::string_view code, const cType* match)
{
    const std::string_view description = match != nullptr ? std::string_view(match->Description) : UnknownFormat;
    std::string line;
    line.reserve(code.size() + 1 + description.size());
    line.append(code).append(1, ' ').append(description);
    return line;
}

std::string DetermineType(const std::string& path, const TypeTable& table)
{
    InputFile file(path);
    const Identified found = Identify(file, table);
    return ResultLine(found.code, found.entry);
}

}  // namespace kelvane
