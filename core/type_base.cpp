#include "type_base.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFileMark = 26;  // Ctrl-Z
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What one character adds to its place of a pattern.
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

// Descriptions are copied into blocks of this size, or of their own size when
// larger, so a base costs a few allocations however many lines it has.
constexpr std::size_t kTextBlock = 64 * 1024;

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
    const std::uint64_t outside = std::uint64_t{outsideDigits} << 63;
    p.value |= outside;
    p.mask |= outside;
    return p;
}

void TypeTable::Clear()
{
    // Slots past count_ were never written, patterns included.
    std::fill_n(slots_.begin(), count_, cType{});
    std::fill_n(patterns_.begin(), count_, Pattern{});
    std::fill_n(lines_.begin(), count_, 0);
    count_ = 0;
    // The first block is kept for the next load, which seldom needs another.
    if (text_.size() > 1)
        text_.resize(1);
    textFree_ = text_.empty() ? nullptr : text_.front().get();
    textRoom_ = text_.empty() ? 0 : kTextBlock;
}

void TypeTable::Store(int line, std::string_view text)
{
    const std::string_view description = text.substr(SignatureLength + 1);
    if (description.size() > textRoom_) {
        textRoom_ = std::max(kTextBlock, description.size());
        text_.push_back(std::make_unique_for_overwrite<char[]>(textRoom_));
        textFree_ = text_.back().get();
    }
    std::memcpy(textFree_, description.data(), description.size());
    const auto index = static_cast<std::size_t>(count_);
    cType& slot = slots_[index];
    std::memcpy(slot.Signature.data(), text.data(), SignatureLength);
    slot.SignatureLen = SignatureLength;
    slot.Description = std::string_view(textFree_, description.size());
    patterns_[index] = Compile(text.substr(0, SignatureLength));
    lines_[index] = line;
    textFree_ += description.size();
    textRoom_ -= description.size();
    ++count_;
}

namespace {

// Splits a source into the lines of a base. Bytes are read into one buffer of
// at most kSize bytes; the line being read always lies whole in it from pos_,
// up to its first kLookAhead bytes, since a longer line is passed over past
// that point. So memory stays bounded whatever the source holds: a line without
// end, a stream without end, a sparse gigabyte of NUL bytes. A source that says
// it holds less is read into a buffer of its size, and one that turns out to
// hold more gets the full one. Each byte is looked at a bounded number of times,
// however few bytes a read brings.
class LineReader {
public:
    explicit LineReader(ByteSource& source)
        : source_(source), size_(BufferSize(source.Size())), data_(std::make_unique_for_overwrite<char[]>(size_))
    {
    }

    // The next line; false at the end of the base.
    bool Next(BaseLine& line)
    {
        if (number_ == 0) {
            while (end_ < kUtf8Bom.size() && Fill()) {
            }
            if (std::string_view(data_.get(), end_).starts_with(kUtf8Bom))
                pos_ = kUtf8Bom.size();
        } else {
            if (pos_ == end_ && !Fill())
                return false;
            if (data_[pos_] == kEndOfFileMark) {
                marked_ = true;
                return false;
            }
        }
        ++number_;

        // The LF that ends the line, looking no further than its first
        // MaxLineBytes bytes and a CR LF after them: a line of exactly that
        // length is whole however its bytes arrive, and only one that goes on
        // is cut.
        std::size_t scanned = 0;  // bytes from pos_ on known to hold no LF
        const char* lf = nullptr;
        for (;;) {
            lf = Find(pos_ + scanned);
            scanned = end_ - pos_;
            if (lf != nullptr || scanned >= kLookAhead || !Fill())
                break;
        }
        if (lf == nullptr && end_ == pos_)
            return false;  // the data ends where a line would start

        std::size_t length;  // of the raw line, as far as it is held
        std::size_t next;    // where the next line starts
        bool longer;         // the raw line goes on past MaxLineBytes
        if (lf != nullptr) {
            length = static_cast<std::size_t>(lf - data_.get()) - pos_;
            next = pos_ + length + 1;
            // The CR of a CR LF is part of the break.
            if (length > 0 && lf[-1] == kCarriageReturn)
                --length;
            longer = length > MaxLineBytes;
        } else if (scanned <= MaxLineBytes) {
            length = end_ - pos_;  // the last line, without a break
            next = end_;
            longer = false;
        } else {
            length = MaxLineBytes;
            next = SkipRestOfLine();
            longer = true;
        }

        char* const text = data_.get() + pos_;
        std::size_t kept = std::min(length, MaxLineBytes);
        bool marked = false;
        if (markEnd_ > pos_) {
            if (const void* mark = std::memchr(text, kEndOfFileMark, kept)) {
                const std::size_t held = kept;
                kept = static_cast<std::size_t>(static_cast<const char*>(mark) - text);
                // What the mark leaves unread: past the bytes held, a line too
                // long to hold whole holds more.
                marked = longer || std::any_of(text + kept, text + held,
                                               [](char c) { return c != kEndOfFileMark && c != kCarriageReturn; });
                longer = false;  // the mark ended the text before the cut would have
            }
        }
        if (returnEnd_ > pos_ && std::memchr(text, kCarriageReturn, kept) != nullptr)
            kept = static_cast<std::size_t>(std::remove(text, text + kept, kCarriageReturn) - text);
        line = BaseLine{number_, std::string_view(text, kept), longer, marked};
        pos_ = next;
        open_ = lf == nullptr;
        return true;
    }

    // The line in which reading stopped at MaxBaseBytes with more to come: the
    // last one read when the limit cut it, else the one after it; 0 when
    // nothing was left.
    int TruncatedAt() const { return !truncated_ || marked_ ? 0 : open_ ? number_ : number_ + 1; }

    // When a Ctrl-Z at the start of a line ended the base: that line's number,
    // and how many lines from it to the last that holds anything but line
    // breaks and Ctrl-Zs, which are never read; read to MaxBaseBytes to tell.
    struct Mark {
        int line = 0;
        int unread = 0;
    };
    Mark CountPastTheMark()
    {
        if (!marked_)
            return {};
        Mark mark{number_ + 1, 0};
        int line = mark.line, last = 0;
        std::size_t from = pos_ + 1;  // past the mark
        do {
            for (const char* c = data_.get() + from; c != data_.get() + end_; ++c) {
                if (*c == kLineFeed)
                    ++line;
                else if (*c != kCarriageReturn && *c != kEndOfFileMark)
                    last = line;
            }
            pos_ = end_ = from = 0;
        } while (Fill());
        mark.unread = last == 0 ? 0 : last - mark.line + 1;
        return mark;
    }

    // A stream is read to its end, to MaxBaseBytes, and dropped: its writer
    // would die of SIGPIPE where reading stopped early.
    void DrainStream()
    {
        if (source_.Size() != ByteSource::UnknownSize)
            return;
        do {
            pos_ = end_ = 0;
        } while (Fill());
    }

private:
    // How much of a line is looked through for its LF.
    static constexpr std::size_t kLookAhead = MaxLineBytes + 2;
    // Room for a held line of kLookAhead and at least as much again to read
    // into after moving it to the front.
    static constexpr std::size_t kSize = 2 * MaxLineBytes;

    static std::size_t BufferSize(std::uint64_t sourceSize)
    {
        // One byte more than the source holds, to find its end without moving.
        return sourceSize != 0 && sourceSize < kSize ? static_cast<std::size_t>(sourceSize) + 1 : kSize;
    }

    const char* Find(std::size_t from) const
    {
        return static_cast<const char*>(std::memchr(data_.get() + from, kLineFeed, end_ - from));
    }

    // Reads once more, after moving the line at pos_ to the front when the
    // buffer is full; false at the end of the data, or at MaxBaseBytes.
    bool Fill()
    {
        if (ended_)
            return false;
        if (end_ == size_)
            MoveLineToFront();
        const std::uint64_t left = MaxBaseBytes - total_;
        if (left == 0) {
            // One byte more says whether the source goes on past the limit.
            char probe;
            truncated_ = truncated_ || source_.Read(&probe, 1) != 0;
            ended_ = true;
            return false;
        }
        const std::size_t got =
            source_.Read(data_.get() + end_, static_cast<std::size_t>(std::min<std::uint64_t>(size_ - end_, left)));
        NoteLast(kEndOfFileMark, got, markEnd_);
        NoteLast(kCarriageReturn, got, returnEnd_);
        total_ += got;
        end_ += got;
        ended_ = got == 0;
        return got != 0;
    }

    // Most bases hold no Ctrl-Z, and many no CR: a line that ends before the
    // last one read needs no look for them. Only the bytes just read at end_
    // are searched.
    void NoteLast(char c, std::size_t got, std::size_t& last) const
    {
        if (const void* at = ::memrchr(data_.get() + end_, c, got))
            last = static_cast<std::size_t>(static_cast<const char*>(at) - data_.get()) + 1;
    }

    // Into a full-size buffer when the one in use is smaller.
    void MoveLineToFront()
    {
        if (size_ < kSize) {
            auto grown = std::make_unique_for_overwrite<char[]>(kSize);
            std::memcpy(grown.get(), data_.get() + pos_, end_ - pos_);
            data_ = std::move(grown);
            size_ = kSize;
        } else {
            std::memmove(data_.get(), data_.get() + pos_, end_ - pos_);
        }
        end_ -= pos_;
        markEnd_ = markEnd_ > pos_ ? markEnd_ - pos_ : 0;
        returnEnd_ = returnEnd_ > pos_ ? returnEnd_ - pos_ : 0;
        pos_ = 0;
    }

    // The line at pos_ goes on past MaxLineBytes: what follows them up to its
    // LF is read and dropped. Returns where the next line starts.
    std::size_t SkipRestOfLine()
    {
        MoveLineToFront();
        for (;;) {
            if (const char* lf = Find(MaxLineBytes))
                return static_cast<std::size_t>(lf - data_.get()) + 1;
            end_ = MaxLineBytes;
            markEnd_ = std::min(markEnd_, end_);
            returnEnd_ = std::min(returnEnd_, end_);
            // A hole of a sparse file is zeros, so no line ends in it.
            const std::uint64_t hole = source_.SkipHole();
            truncated_ = truncated_ || total_ + hole > MaxBaseBytes;
            total_ = std::min(total_ + hole, MaxBaseBytes);
            if (!Fill())
                return end_;
        }
    }

    ByteSource& source_;
    std::size_t size_;
    std::unique_ptr<char[]> data_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t total_ = 0;  // bytes of the source read or passed over
    bool ended_ = false;
    bool truncated_ = false;  // the source goes on past MaxBaseBytes
    bool open_ = false;       // the last line read ended without a LF
    bool marked_ = false;     // a Ctrl-Z at the start of a line ended the base
    // One past the last Ctrl-Z, the last CR read into the buffer; 0: none.
    std::size_t markEnd_ = 0, returnEnd_ = 0;
    int number_ = 0;
};

}  // namespace

BaseRest ReadBaseLines(ByteSource& source, const BaseLineVisitor& visit)
{
    LineReader lines(source);
    BaseLine line;
    while (lines.Next(line)) {
        if (!visit(line)) {
            lines.DrainStream();
            return {};
        }
    }
    BaseRest rest;
    rest.TruncatedAt = lines.TruncatedAt();
    const auto mark = lines.CountPastTheMark();
    rest.MarkAt = mark.unread > 0 ? mark.line : 0;
    rest.UnreadAfterMark = mark.unread;
    return rest;
}

void ReadBaseEntries(ByteSource& source, const BaseEntryVisitor& visit)
{
    LineReader lines(source);
    BaseLine line;
    for (int entries = 0; entries < MaxTypes && lines.Next(line);) {
        if (line.Text.size() > SignatureLength + 1) {
            visit(line.Number, line.Text);
            ++entries;
        }
    }
    lines.DrainStream();
}

void LoadTypeBase(TypeTable& table, ByteSource& source)
{
    // Entries read before a failure stay; the slots after them are empty.
    table.Clear();
    ReadBaseEntries(source, [&table](int line, std::string_view text) { table.Store(line, text); });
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

std::span<const cType> ListTypeBase(const TypeTable& table)
{
    return {&table.Slot(1), static_cast<std::size_t>(table.Count())};
}

}  // namespace kelvane
