#include "entries.h"

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "file_access.h"
#include "text.h"

namespace kelvane::platform {

namespace fs = std::filesystem;

namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Printable ASCII shows as itself in DisplayName.
bool IsPlainAscii(std::string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first 24 bytes of a sort key, its UTF-16 units each written as UTF-8 would
// write that value (surrogates too), in three numbers. That writing keeps the
// order of the units and no unit of a key is 0, so wherever two prefixes differ
// they order the keys as comparing the whole keys by units does; only keys that
// share their prefix are compared in full. Most comparisons of a large folder end
// here, without touching the keys, and an ASCII name gets 24 characters in.
class KeyPrefix {
public:
    // A name of printable ASCII is its own key's UTF-8 once folded.
    static KeyPrefix OfAscii(std::string_view name)
    {
        Bytes bytes{};
        std::memcpy(bytes, name.data(), std::min(name.size(), sizeof bytes));
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(FoldAscii(static_cast<char>(byte)));
        return KeyPrefix(bytes);
    }

    static KeyPrefix OfKey(const char16_t* key, std::size_t length)
    {
        Bytes bytes{};
        std::size_t used = 0;
        const auto put = [&](unsigned byte) {
            if (used < sizeof bytes)
                bytes[used++] = static_cast<unsigned char>(byte);
        };
        for (std::size_t i = 0; i < length && used < sizeof bytes; ++i) {
            const unsigned unit = key[i];
            if (unit < 0x80) {
                put(unit);
            } else if (unit < 0x800) {
                put(0xC0 | unit >> 6);
                put(0x80 | (unit & 0x3F));
            } else {
                put(0xE0 | unit >> 12);
                put(0x80 | (unit >> 6 & 0x3F));
                put(0x80 | (unit & 0x3F));
            }
        }
        return KeyPrefix(bytes);
    }

    friend auto operator<=>(const KeyPrefix&, const KeyPrefix&) = default;

private:
    static constexpr std::size_t kWords = 3;
    using Bytes = unsigned char[kWords * 8];

    explicit KeyPrefix(const Bytes& bytes)
    {
        for (std::size_t word = 0; word < kWords; ++word)
            words_[word] = BigEndian(bytes + 8 * word);
    }
    static std::uint64_t BigEndian(const unsigned char* bytes)
    {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = word << 8 | bytes[i];
        return word;
    }

    std::uint64_t words_[kWords] = {};
};

}  // namespace

QString DisplayName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const std::size_t length = Utf8SequenceLength(name.substr(i));
        if (length > 1 || (length == 1 && !IsControl(byte))) {
            shown.append(name.substr(i, length));
            i += length;
        } else {
            shown += "\\x";
            AppendHex(shown, byte);
            ++i;
        }
    }
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

std::string NormalFolder(const std::string& folder)
{
    std::error_code error;
    fs::path path = fs::absolute(fs::path(folder), error);
    if (error)
        ThrowErrno(error.value());
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

bool IsGone(const std::string& path)
{
    try {
        RequireEntry(path);
        return false;
    } catch (const IOError& error) {
        return error.Errno() == ENOENT || error.Errno() == ENOTDIR;
    }
}

void EntryTable::add(std::string_view name, std::size_t shownFrom)
{
    spans_.push_back({bytes_.size(), static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(shownFrom)});
    bytes_.append(name);
}

void EntryTable::sortByName()
{
    // The keys of all rows in one block, row after row, dropped once the order is
    // known. A name of printable ASCII shows as itself and folds by A-Z alone, so
    // only the other names go through DisplayName and Qt's folding.
    std::vector<char16_t> keys;
    keys.reserve(bytes_.size());
    std::vector<std::size_t> starts;  // row's key is from starts[row] to starts[row + 1]
    starts.reserve(spans_.size() + 1);
    struct Keyed {
        KeyPrefix Prefix;
        std::uint32_t Row;
    };
    std::vector<Keyed> rows;
    rows.reserve(spans_.size());
    for (std::uint32_t row = 0; row < spans_.size(); ++row) {
        const std::size_t start = keys.size();
        starts.push_back(start);
        const std::string_view shown = (*this)[row].Shown;
        if (IsPlainAscii(shown)) {
            keys.resize(start + shown.size());
            std::transform(shown.begin(), shown.end(), keys.begin() + static_cast<std::ptrdiff_t>(start),
                           [](char c) { return static_cast<char16_t>(FoldAscii(c)); });
            rows.push_back({KeyPrefix::OfAscii(shown), row});
        } else {
            const QString folded = DisplayName(shown).toCaseFolded();
            keys.insert(keys.end(), folded.utf16(), folded.utf16() + folded.size());
            rows.push_back({KeyPrefix::OfKey(keys.data() + start, keys.size() - start), row});
        }
    }
    starts.push_back(keys.size());

    const auto key = [&](const Keyed& k) {
        return QStringView(keys.data() + starts[k.Row], static_cast<qsizetype>(starts[k.Row + 1] - starts[k.Row]));
    };
    std::sort(rows.begin(), rows.end(), [&](const Keyed& a, const Keyed& b) {
        if (const auto order = a.Prefix <=> b.Prefix; order != 0)
            return order < 0;
        const int order = key(a).compare(key(b));
        return order != 0 ? order < 0 : bytes(spans_[a.Row]) < bytes(spans_[b.Row]);
    });
    std::vector<Span> sorted;
    sorted.reserve(spans_.size());
    for (const Keyed& keyed : rows)
        sorted.push_back(spans_[keyed.Row]);
    spans_ = std::move(sorted);
}

EntryTable ReadFolder(const std::string& folder, EntryKind kind)
{
    EntryTable table;
    const bool folders = kind == EntryKind::Folders;
    Folder(folder).ReadEntries(Links::Followed, [&](std::string_view name, EntryType type) {
        if ((type == EntryType::Folder) == folders)
            table.add(name);
    });
    table.sortByName();
    return table;
}

}  // namespace kelvane::platform
