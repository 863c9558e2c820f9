#include "entries.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "file_access.h"
#include "text.h"

namespace kelvane::platform {

namespace fs = std::filesystem;

namespace {

// Length of the UTF-8 sequence a lead byte opens; 0 for a byte that opens none.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

[[noreturn]] void ThrowFolderError(const std::error_code& error)
{
    throw IOError(ErrnoMessage(error.value()));
}

}  // namespace

QString DisplayName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const std::size_t length = SequenceLength(byte);
        if (length > 0 && !IsControl(byte) && IsStrictUtf8(name.substr(i, length))) {
            shown.append(name.substr(i, length));
            i += length;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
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
        ThrowFolderError(error);
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::vector<Entry> ReadFolder(const std::string& folder, EntryKind kind)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        ThrowFolderError(error);

    struct Keyed {
        QString Key;
        Entry Item;
    };
    std::vector<Keyed> found;
    for (const fs::directory_iterator end; it != end;) {
        // A link whose target can't be reached is not a folder, so it is listed
        // among the files, where checking it tells what is wrong.
        std::error_code ignored;
        const bool isFolder = it->is_directory(ignored);
        if (isFolder == (kind == EntryKind::Folders)) {
            std::string name = it->path().filename().string();
            QString display = DisplayName(name);
            found.push_back({display.toCaseFolded(), {std::move(name), std::move(display)}});
        }
        it.increment(error);
        if (error)
            ThrowFolderError(error);
    }

    std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.Key.compare(b.Key);
        return order != 0 ? order < 0 : a.Item.Name < b.Item.Name;
    });
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (Keyed& keyed : found)
        entries.push_back(std::move(keyed.Item));
    return entries;
}

}  // namespace kelvane::platform
