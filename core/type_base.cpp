#include "type_base.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace kelvane {

TypeTable TypeBase;

void TypeTable::Clear()
{
    // Slots past count_ were never written, patterns included.
    for (int i = 0; i < count_; ++i) {
        slots_[static_cast<std::size_t>(i)] = cType{};
        patterns_[static_cast<std::size_t>(i)] = Pattern{};
    }
    count_ = 0;
}

namespace {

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

}  // namespace

TypeTable::Pattern TypeTable::Compile(std::string_view twelve)
{
    Pattern p;
    bool outsideDigits = false;
    for (int i = 0; i < SignatureLength; ++i) {
        const Place& place = kPlaces[static_cast<unsigned char>(twelve[static_cast<std::size_t>(i)])];
        p.value |= std::uint64_t{place.value} << (4 * i);
        p.mask |= std::uint64_t{place.mask} << (4 * i);
        outsideDigits |= place.outsideDigits;
    }
    const std::uint64_t outside = outsideDigits ? OutsideDigits : 0;
    p.value |= outside;
    p.mask |= outside;
    return p;
}

bool TypeTable::Append(std::string_view signature, std::string_view description)
{
    if (count_ == MaxTypes || signature.size() != SignatureLength || description.empty())
        return false;
    const auto index = static_cast<std::size_t>(count_);
    cType& slot = slots_[index];
    std::memcpy(slot.Signature.data(), signature.data(), SignatureLength);
    slot.SignatureLen = SignatureLength;
    slot.Description.assign(description);

    patterns_[index] = Compile(signature);
    ++count_;
    return true;
}

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFileMark = 26;  // Ctrl-Z
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kChunk = 64 * 1024;

// Splits a source into raw lines at LF, in chunks. A line that lies wholly in the
// buffer is handed out in place; only one that spans reads is copied.
class LineReader {
public:
    explicit LineReader(ByteSource& source) : source_(source), buffer_(kChunk) {}

    // The next byte, or -1 at the end of the data.
    int Peek() { return Available(1) ? static_cast<unsigned char>(buffer_[pos_]) : -1; }

    void Skip(std::string_view prefix)
    {
        if (Available(prefix.size()) && std::string_view(&buffer_[pos_], prefix.size()) == prefix)
            pos_ += prefix.size();
    }

    // A line without its LF; false when no data is left.
    bool Next(std::string_view& line)
    {
        spanning_.clear();
        for (;;) {
            const char* begin = buffer_.data() + pos_;
            const char* lf = static_cast<const char*>(std::memchr(begin, kLineFeed, end_ - pos_));
            if (lf != nullptr) {
                const std::size_t length = static_cast<std::size_t>(lf - begin);
                pos_ += length + 1;
                if (spanning_.empty()) {
                    line = std::string_view(begin, length);
                } else {
                    spanning_.append(begin, length);
                    line = spanning_;
                }
                return true;
            }
            spanning_.append(begin, end_ - pos_);
            pos_ = end_;
            if (!Available(1)) {
                line = spanning_;
                return !spanning_.empty();
            }
        }
    }

private:
    // Makes n bytes available from pos_ unless the data ends first.
    bool Available(std::size_t n)
    {
        while (end_ - pos_ < n && !ended_) {
            if (pos_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
                end_ -= pos_;
                pos_ = 0;
            }
            const std::size_t got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0)
                ended_ = true;
            end_ += got;
        }
        return end_ - pos_ >= n;
    }

    ByteSource& source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool ended_ = false;
    std::string spanning_;
};

// Line text: the bytes before the first Ctrl-Z, with every CR taken out.
std::string_view LineText(std::string_view raw, std::string& scratch)
{
    const std::size_t mark = raw.find(kEndOfFileMark);
    if (mark != std::string_view::npos)
        raw = raw.substr(0, mark);
    // CR LF is the usual line end: its CR goes without copying the line.
    if (!raw.empty() && raw.back() == kCarriageReturn)
        raw.remove_suffix(1);
    if (raw.find(kCarriageReturn) == std::string_view::npos)
        return raw;
    scratch.clear();
    std::copy_if(raw.begin(), raw.end(), std::back_inserter(scratch), [](char c) { return c != kCarriageReturn; });
    return scratch;
}

}  // namespace

void ReadBaseLines(ByteSource& source, const BaseLineVisitor& visit)
{
    LineReader reader(source);
    reader.Skip(kUtf8Bom);
    std::string scratch;
    std::string_view line;
    for (int number = 1;; ++number) {
        if (number > 1 && reader.Peek() == kEndOfFileMark)
            break;
        if (!reader.Next(line) || !visit(number, LineText(line, scratch)))
            break;
    }
}

void LoadTypeBase(TypeTable& table, ByteSource& source)
{
    table.Clear();
    ReadBaseLines(source, [&table](int, std::string_view text) {
        if (text.size() > SignatureLength + 1)
            table.Append(text.substr(0, SignatureLength), text.substr(SignatureLength + 1));
        return !table.Full();
    });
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
