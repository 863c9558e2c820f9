// The C layer of libkelvane over the core (kelvane.h says what each call
// promises). Every entry point checks its arguments and runs the core inside
// one guard that turns whatever it throws into a status and a text, so no
// exception leaves the library.
//
// A base owns its own table, never the programs' TypeBase, and, made once
// when it is read, what a result shows of each entry: the description as
// stored and as UTF-8, the MIME type and extensions of its tail, each with a
// NUL after it. A result then only points into the base, and naming a file
// allocates nothing; since nothing of a base changes after it is read, any
// number of threads may use one.
#include "kelvane.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base_location.h"
#include "descriptor_source.h"
#include "determination.h"
#include "file_access.h"
#include "shown_entry.h"
#include "type_base.h"

static_assert(kelvane::OctetStream == KELVANE_OCTET_STREAM);

namespace {

using namespace kelvane;

constexpr std::string_view kInvalidArgument = "Invalid argument";
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr std::string_view kIsAFolder = "Is a folder";
constexpr std::string_view kInternalError = "internal error";
constexpr const char* kNoExtensions[] = {nullptr};

// What a result or an entry shows of one slot, its texts owned by the base.
struct EntryTexts {
    std::string signature;
    std::string stored;  // the description as stored, where it is not UTF-8 already
    std::string utf8;
    std::string mime;
    std::vector<std::string> extensions;
    std::vector<const char*> extensionList;  // ended by nullptr
};

struct EntryView {
    int line = 0;
    const char* signature = nullptr;
    const char* description = nullptr;
    std::size_t descriptionSize = 0;
    const char* utf8 = nullptr;
    std::size_t utf8Size = 0;
    const char* mime = nullptr;
    const char* const* extensions = kNoExtensions;
    std::size_t extensionCount = 0;
};

}  // namespace

struct kelvane_base {
    TypeTable table;
    std::vector<EntryTexts> texts;
    std::vector<EntryView> views;  // slot n at n - 1
    std::string path;
    bool fromPath = false;

    // Makes texts and views from the table, once it is loaded.
    void Describe()
    {
        const int count = table.Count();
        texts.resize(static_cast<std::size_t>(count));
        for (int number = 1; number <= count; ++number) {
            const cType& slot = table.Slot(number);
            EntryTexts& t = texts[static_cast<std::size_t>(number - 1)];
            t.signature.assign(slot.SignatureText());
            ShownEntry shown = ShowEntry(&slot);
            t.utf8 = std::move(shown.description);
            if (t.utf8 != slot.Description)
                t.stored.assign(slot.Description);
            t.mime = std::move(shown.mime);
            t.extensions = std::move(shown.extensions);
            for (const std::string& extension : t.extensions)
                t.extensionList.push_back(extension.c_str());
            t.extensionList.push_back(nullptr);
        }
        // The texts stay where they are from here on, so pointers into them hold.
        views.resize(static_cast<std::size_t>(count));
        for (int number = 1; number <= count; ++number) {
            const EntryTexts& t = texts[static_cast<std::size_t>(number - 1)];
            const std::string& stored = t.stored.empty() ? t.utf8 : t.stored;
            views[static_cast<std::size_t>(number - 1)] =
                EntryView{table.LineOf(number), t.signature.c_str(),    stored.c_str(),
                          stored.size(),        t.utf8.c_str(),         t.utf8.size(),
                          t.mime.c_str(),       t.extensionList.data(), t.extensions.size()};
        }
    }
};

namespace {

// message cut to fit, at the start of a UTF-8 sequence, with its NUL.
void CopyMessage(char (&out)[KELVANE_MESSAGE_SIZE], std::string_view message)
{
    std::size_t n = std::min(message.size(), sizeof out - 1);
    while (n > 0 && n < message.size() && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80)
        --n;
    message.copy(out, n);
    out[n] = '\0';
}

template <typename Report>
void Fail(Report& report, int status, int err, std::string_view message)
{
    report.status = status;
    report.error_number = err;
    CopyMessage(report.message, message);
}

// Runs body; what it throws becomes a failure in report. Returns report's
// status, as body or the failure left it.
template <typename Report, typename Body>
int Guarded(Report& report, Body&& body) noexcept
{
    try {
        body();
    } catch (const IOError& error) {
        // The core refuses to open a folder as a file; the programs say what it is.
        Fail(report, KELVANE_ERROR_IO, error.Errno(), error.Errno() == EISDIR ? kIsAFolder : error.what());
    } catch (const std::bad_alloc&) {
        Fail(report, KELVANE_ERROR_NO_MEMORY, ENOMEM, kOutOfMemory);
    } catch (const std::exception& error) {
        Fail(report, KELVANE_ERROR_INTERNAL, 0, error.what());
    } catch (...) {
        Fail(report, KELVANE_ERROR_INTERNAL, 0, kInternalError);
    }
    return report.status;
}

// A struct of the caller that is big enough to be written: the part past this
// version's fields is cleared.
template <typename Struct>
bool Usable(Struct* s)
{
    if (s == nullptr || s->struct_size < sizeof(Struct))
        return false;
    if (s->struct_size > sizeof(Struct))
        std::memset(reinterpret_cast<char*>(s) + sizeof(Struct), 0, s->struct_size - sizeof(Struct));
    return true;
}

// The fields past a failure's own: no code, no entry.
void ClearNaming(kelvane_result& r)
{
    r.code[0] = '\0';
    r.matched = 0;
    r.slot = 0;
    r.line = 0;
    r.signature = nullptr;
    r.description = nullptr;
    r.description_size = 0;
    r.description_utf8 = nullptr;
    r.description_utf8_size = 0;
    r.mime = nullptr;
    r.extensions = nullptr;
    r.extension_count = 0;
}

// Every field of r but struct_size, from the code and its entry (none: the
// empty view, with the octet stream for its MIME type).
void Show(const FileCode& code, int slot, const EntryView& view, kelvane_result& r)
{
    r.status = KELVANE_OK;
    r.error_number = 0;
    r.message[0] = '\0';
    code.copy(r.code, code.size());
    r.code[code.size()] = '\0';
    r.matched = slot != 0;
    r.slot = slot;
    r.line = view.line;
    r.signature = view.signature;
    r.description = view.description;
    r.description_size = view.descriptionSize;
    r.description_utf8 = view.utf8;
    r.description_utf8_size = view.utf8Size;
    r.mime = view.mime;
    r.extensions = view.extensions;
    r.extension_count = view.extensionCount;
}

const EntryView kNoEntry{0, nullptr, nullptr, 0, nullptr, 0, KELVANE_OCTET_STREAM, kNoExtensions, 0};

void Name(const kelvane_base& base, const Head& head, kelvane_result& r)
{
    const Identified found = kelvane::Identify(head, base.table);
    Show(found.code, found.slot, found.slot == 0 ? kNoEntry : base.views[static_cast<std::size_t>(found.slot - 1)], r);
}

// Whether the arguments an identify call needs besides the base are there.
enum class Arguments { Given, Missing };

// The checks and the guard that every identify call shares; read gives the
// head. A failure leaves no code nor entry behind.
template <typename Read>
int Identify(const kelvane_base* base, Arguments arguments, kelvane_result* result, Read&& read) noexcept
{
    if (!Usable(result))
        return KELVANE_ERROR_ARGUMENT;
    if (base == nullptr || arguments == Arguments::Missing) {
        ClearNaming(*result);
        Fail(*result, KELVANE_ERROR_ARGUMENT, EINVAL, kInvalidArgument);
        return result->status;
    }
    const int status = Guarded(*result, [&] { Name(*base, read(), *result); });
    if (status != KELVANE_OK)
        ClearNaming(*result);
    return status;
}

// The checks and the guard that every open call shares; load fills the base.
template <typename Load>
kelvane_base* Open(kelvane_error* error, Load&& load) noexcept
{
    kelvane_error ignored{sizeof(kelvane_error), KELVANE_OK, 0, {}};
    if (error == nullptr)
        error = &ignored;
    else if (!Usable(error))
        return nullptr;
    error->status = KELVANE_OK;
    error->error_number = 0;
    error->message[0] = '\0';
    std::unique_ptr<kelvane_base> base;
    Guarded(*error, [&] {
        base = std::make_unique<kelvane_base>();
        if (load(*base, *error))
            base->Describe();
        else
            base.reset();
    });
    if (error->status != KELVANE_OK)
        base.reset();
    return base.release();
}

}  // namespace

extern "C" {

const char* kelvane_version(void) { return KELVANE_VERSION; }

kelvane_base* kelvane_base_open(const char* path, kelvane_error* error)
{
    return Open(error, [path](kelvane_base& base, kelvane_error& report) {
        if (path == nullptr) {
            Fail(report, KELVANE_ERROR_ARGUMENT, EINVAL, kInvalidArgument);
            return false;
        }
        base.path = path;
        base.fromPath = true;
        LoadTypeBase(base.table, *OpenBase(base.path));
        return true;
    });
}

kelvane_base* kelvane_base_open_default(kelvane_error* error)
{
    return Open(error, [](kelvane_base& base, kelvane_error& report) {
        std::optional<std::string> path = FindBase(CurrentFolder::Skipped);
        if (!path) {
            Fail(report, KELVANE_ERROR_NO_BASE, 0, BaseNotFound);
            return false;
        }
        base.path = std::move(*path);
        base.fromPath = true;
        LoadTypeBase(base.table, *OpenBase(base.path));
        return true;
    });
}

kelvane_base* kelvane_base_open_memory(const void* data, size_t size, kelvane_error* error)
{
    return Open(error, [data, size](kelvane_base& base, kelvane_error& report) {
        if (data == nullptr && size > 0) {
            Fail(report, KELVANE_ERROR_ARGUMENT, EINVAL, kInvalidArgument);
            return false;
        }
        LoadTypeBaseFromBytes(base.table,
                              size == 0 ? std::string_view() : std::string_view(static_cast<const char*>(data), size));
        return true;
    });
}

void kelvane_base_free(kelvane_base* base) { delete base; }

const char* kelvane_base_path(const kelvane_base* base)
{
    return base != nullptr && base->fromPath ? base->path.c_str() : nullptr;
}

int kelvane_base_count(const kelvane_base* base) { return base != nullptr ? base->table.Count() : 0; }

int kelvane_base_entry(const kelvane_base* base, int slot, kelvane_entry* entry)
{
    if (base == nullptr || !Usable(entry))
        return KELVANE_ERROR_ARGUMENT;
    const bool inBase = slot >= 1 && slot <= base->table.Count();
    const EntryView view = inBase ? base->views[static_cast<std::size_t>(slot - 1)] : EntryView{};
    entry->slot = inBase ? slot : 0;
    entry->line = view.line;
    entry->signature = view.signature;
    entry->description = view.description;
    entry->description_size = view.descriptionSize;
    entry->description_utf8 = view.utf8;
    entry->description_utf8_size = view.utf8Size;
    entry->mime = view.mime;
    entry->extensions = inBase ? view.extensions : nullptr;
    entry->extension_count = view.extensionCount;
    return inBase ? KELVANE_OK : KELVANE_ERROR_ARGUMENT;
}

int kelvane_identify_path(const kelvane_base* base, const char* path, kelvane_result* result)
{
    return Identify(base, path != nullptr ? Arguments::Given : Arguments::Missing, result, [path] {
        InputFile file{std::string_view(path)};
        return ReadHead(file);
    });
}

int kelvane_identify_fd(const kelvane_base* base, int fd, kelvane_result* result)
{
    return Identify(base, Arguments::Given, result, [fd] {
        lib::DescriptorSource source(fd);
        return ReadHead(source);
    });
}

int kelvane_identify_buffer(const kelvane_base* base, const void* data, size_t size, kelvane_result* result)
{
    return Identify(base, data != nullptr || size == 0 ? Arguments::Given : Arguments::Missing, result, [data, size] {
        MemorySource source(size == 0 ? std::string_view() : std::string_view(static_cast<const char*>(data), size));
        return ReadHead(source);
    });
}

}  // extern "C"
