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
//
// A call fills a whole struct of this version of its own and then hands the
// caller the fields that lie within both structs (Deliver), so no call writes
// past what the caller said it has, whichever header it was built with.
#include "kelvane.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base_check.h"
#include "base_location.h"
#include "descriptor_source.h"
#include "determination.h"
#include "file_access.h"
#include "parallel.h"
#include "shown_entry.h"
#include "text.h"
#include "type_base.h"

static_assert(kelvane::OctetStream == KELVANE_OCTET_STREAM);

namespace {

using namespace kelvane;

constexpr std::string_view kInvalidArgument = "Invalid argument";
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr std::string_view kInternalError = "internal error";
constexpr const char* kNoExtensions[] = {nullptr};

// Where a field of a struct ends.
#define KELVANE_FIELD_END(Struct, field) (offsetof(Struct, field) + sizeof(Struct::field))

// The ends of the fields that each version added, the first being version
// 1.0's whole struct: a caller's size takes in the fields up to the last end
// that it reaches.
template <typename Struct>
struct Layout;
template <>
struct Layout<kelvane_error> {
    static constexpr std::size_t ends[] = {sizeof(kelvane_error)};
};
template <>
struct Layout<kelvane_entry> {
    static constexpr std::size_t ends[] = {KELVANE_FIELD_END(kelvane_entry, extension_count)};
};
template <>
struct Layout<kelvane_result> {
    static constexpr std::size_t ends[] = {KELVANE_FIELD_END(kelvane_result, extension_count),
                                           KELVANE_FIELD_END(kelvane_result, kind)};
};
// kelvane_error and kelvane_result begin alike: size, status, number, message.
constexpr std::size_t kReportEnd = KELVANE_FIELD_END(kelvane_error, message);
static_assert(KELVANE_FIELD_END(kelvane_result, message) == kReportEnd);
static_assert(offsetof(kelvane_result, status) == offsetof(kelvane_error, status));
static_assert(offsetof(kelvane_result, message) == offsetof(kelvane_error, message));

// The struct_size the caller set, read as bytes: the caller's struct may be
// smaller than this version's.
std::size_t SizeOf(const void* s)
{
    std::size_t size;
    std::memcpy(&size, s, sizeof size);
    return size;
}

// How much of a caller's struct of size bytes is written: the end of the last
// field within both structs; 0 for a size that is refused.
template <typename Struct>
std::size_t Writable(std::size_t size)
{
    if (size < Layout<Struct>::ends[0] || size > KELVANE_STRUCT_SIZE_MAX)
        return 0;
    std::size_t end = 0;
    for (const std::size_t fieldEnd : Layout<Struct>::ends)
        if (fieldEnd <= size)
            end = fieldEnd;
    return end;
}

// The fields of full up to end, into the caller's struct, its struct_size
// left as the caller set it.
template <typename Struct>
void Deliver(const Struct& full, void* out, std::size_t end)
{
    std::memcpy(static_cast<char*>(out) + sizeof(std::size_t),
                reinterpret_cast<const char*>(&full) + sizeof(std::size_t), end - sizeof(std::size_t));
}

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

// The fields that kelvane_entry and kelvane_result share, from the slot on.
template <typename Shown>
void ShowFields(int slot, const EntryView& view, Shown& s)
{
    s.slot = slot;
    s.line = view.line;
    s.signature = view.signature;
    s.description = view.description;
    s.description_size = view.descriptionSize;
    s.description_utf8 = view.utf8;
    s.description_utf8_size = view.utf8Size;
    s.mime = view.mime;
    s.extensions = view.extensions;
    s.extension_count = view.extensionCount;
}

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

    // Reads the base file at a path, as given or as found.
    void Load(std::string from)
    {
        path = std::move(from);
        fromPath = true;
        LoadTypeBase(table, *OpenBase(path));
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

// A caller's struct whose size is refused: the failure, where the size holds
// its fields.
template <typename Report>
void Refuse(void* out)
{
    if (SizeOf(out) < kReportEnd)
        return;
    Report report{};
    Fail(report, KELVANE_ERROR_ARGUMENT, EINVAL, kInvalidArgument);
    Deliver(report, out, kReportEnd);
}

// Runs body; what it throws becomes a failure in report. Returns report's
// status, as body or the failure left it.
template <typename Report, typename Body>
int Guarded(Report& report, Body&& body) noexcept
{
    try {
        body();
    } catch (const IOError& error) {
        Fail(report, KELVANE_ERROR_IO, error.Errno(), FailureText(error, nullptr, {}));
    } catch (const std::bad_alloc&) {
        Fail(report, KELVANE_ERROR_NO_MEMORY, ENOMEM, kOutOfMemory);
    } catch (const std::exception& error) {
        Fail(report, KELVANE_ERROR_INTERNAL, 0, error.what());
    } catch (...) {
        Fail(report, KELVANE_ERROR_INTERNAL, 0, kInternalError);
    }
    return report.status;
}

int KindCode(FileKind kind)
{
    switch (kind) {
    case FileKind::Regular: return KELVANE_KIND_REGULAR;
    case FileKind::Folder: return KELVANE_KIND_FOLDER;
    case FileKind::Stream: return KELVANE_KIND_FIFO;
    case FileKind::CharacterDevice: return KELVANE_KIND_CHARACTER_DEVICE;
    case FileKind::BlockDevice: return KELVANE_KIND_BLOCK_DEVICE;
    case FileKind::Socket: return KELVANE_KIND_SOCKET;
    case FileKind::Other: break;
    }
    return KELVANE_KIND_OTHER;
}

const EntryView kNoEntry{0, nullptr, nullptr, 0, nullptr, 0, KELVANE_OCTET_STREAM, kNoExtensions, 0};

// The code of head and its entry, into a result that holds no failure.
void Show(const kelvane_base& base, const Head& head, kelvane_result& r)
{
    const Identified found = kelvane::Identify(head, base.table);
    found.code.copy(r.code, found.code.size());
    r.code[found.code.size()] = '\0';
    r.matched = found.slot != 0;
    ShowFields(found.slot, found.slot == 0 ? kNoEntry : base.views[static_cast<std::size_t>(found.slot - 1)], r);
}

// Whether the arguments an identify call needs besides the base are there.
enum class Arguments { Given, Missing };

// The checks and the guard that every identify call shares. read(r, head)
// gives the head, or returns false with a failure in r; r's kind is read's
// to set. A failure leaves no code nor entry behind.
template <typename Read>
int Identify(const kelvane_base* base, Arguments arguments, kelvane_result* out, Read&& read) noexcept
{
    if (out == nullptr)
        return KELVANE_ERROR_ARGUMENT;
    const std::size_t end = Writable<kelvane_result>(SizeOf(out));
    if (end == 0) {
        Refuse<kelvane_result>(out);
        return KELVANE_ERROR_ARGUMENT;
    }
    kelvane_result r{};
    if (base == nullptr || arguments == Arguments::Missing) {
        Fail(r, KELVANE_ERROR_ARGUMENT, EINVAL, kInvalidArgument);
    } else {
        Guarded(r, [&] {
            Head head;
            if (read(r, head))
                Show(*base, head, r);
        });
    }
    Deliver(r, out, end);
    return r.status;
}

// The checks and the guard of the calls that report into a kelvane_error;
// body(report) runs when the error's size is taken.
template <typename Body>
bool Reported(kelvane_error* out, Body&& body) noexcept
{
    std::size_t end = 0;
    if (out != nullptr && (end = Writable<kelvane_error>(SizeOf(out))) == 0) {
        Refuse<kelvane_error>(out);
        return false;
    }
    kelvane_error report{};
    Guarded(report, [&] { body(report); });
    if (out != nullptr)
        Deliver(report, out, end);
    return report.status == KELVANE_OK;
}

// The checks and the guard that every open call shares; load fills the base,
// or returns false with a failure in the report.
template <typename Load>
kelvane_base* Open(kelvane_error* error, Load&& load) noexcept
{
    std::unique_ptr<kelvane_base> base;
    const bool opened = Reported(error, [&](kelvane_error& report) {
        base = std::make_unique<kelvane_base>();
        if (load(*base, report))
            base->Describe();
    });
    return opened ? base.release() : nullptr;
}

// The checks and the guard of both base checks; open gives the source, or
// nullptr with a failure in the report.
template <typename OpenSource>
int Check(kelvane_finding_fn report, void* user, kelvane_error* error, OpenSource&& open) noexcept
{
    int found = 0;
    const bool read = Reported(error, [&](kelvane_error& failure) {
        const std::unique_ptr<ByteSource> source = open(failure);
        if (source == nullptr)
            return;
        std::string text;
        found = CheckTypeBase(*source, [&](const BaseProblem& problem) {
            if (report == nullptr)
                return;
            text = DescriptionToUtf8(problem.Message);
            report(user, problem.Line, text.c_str(), text.size());
        });
    });
    return read ? found : -1;
}

// A stream that a caller's function reads.
class CallerStream final : public ByteSource {
public:
    CallerStream(kelvane_read_fn read, void* user) : read_(read), user_(user) {}
    std::uint64_t Size() const override { return UnknownSize; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        int err = 0;
        const std::ptrdiff_t got = read_(user_, buffer, n, &err);
        if (got < 0 || static_cast<std::size_t>(got) > n)
            ThrowReadErrno(got < 0 && err != 0 ? err : EIO);
        return static_cast<std::size_t>(got);
    }

private:
    kelvane_read_fn read_;
    void* user_;
};

std::string_view Bytes(const void* data, std::size_t size)
{
    return size == 0 ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
}

}  // namespace

namespace {

// What a descriptor, or on Windows a HANDLE, holds from where it stands.
template <typename Handed>
int IdentifyHanded(const kelvane_base* base, Handed handed, kelvane_result* result)
{
    return Identify(base, Arguments::Given, result, [handed](kelvane_result& r, Head& head) {
        lib::DescriptorSource source(handed);
        r.kind = KindCode(source.Kind());
        head = ReadHead(source);
        return true;
    });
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
        base.Load(path);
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
        base.Load(std::move(*path));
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
        LoadTypeBaseFromBytes(base.table, Bytes(data, size));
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
    if (base == nullptr || entry == nullptr)
        return KELVANE_ERROR_ARGUMENT;
    const std::size_t end = Writable<kelvane_entry>(SizeOf(entry));
    if (end == 0)
        return KELVANE_ERROR_ARGUMENT;
    const bool inBase = slot >= 1 && slot <= base->table.Count();
    kelvane_entry shown{};
    if (inBase)
        ShowFields(slot, base->views[static_cast<std::size_t>(slot - 1)], shown);
    Deliver(shown, entry, end);
    return inBase ? KELVANE_OK : KELVANE_ERROR_ARGUMENT;
}

int kelvane_identify_path(const kelvane_base* base, const char* path, kelvane_result* result)
{
    return Identify(base, path != nullptr ? Arguments::Given : Arguments::Missing, result,
                    [path](kelvane_result& r, Head& head) {
                        const std::string_view name(path);
                        try {
                            InputFile file{name};
                            r.kind = KindCode(file.Kind());
                            if (const std::optional<std::string_view> refused =
                                    ReadFileHead(file, Origin::Named, head)) {
                                Fail(r, KELVANE_ERROR_IO, 0, *refused);
                                return false;
                            }
                            return true;
                        } catch (const IOError& error) {
                            // What can't be looked at is what names nothing.
                            const FileKind kind = KindOf(name);
                            r.kind = kind == FileKind::Other ? KELVANE_KIND_NONE : KindCode(kind);
                            Fail(r, KELVANE_ERROR_IO, error.Errno(), FailureText(error, nullptr, name));
                            return false;
                        }
                    });
}

int kelvane_identify_fd(const kelvane_base* base, int fd, kelvane_result* result)
{
    return IdentifyHanded(base, fd, result);
}

#ifdef _WIN32
int kelvane_identify_handle(const kelvane_base* base, void* handle, kelvane_result* result)
{
    return IdentifyHanded(base, lib::DescriptorSource::WindowsHandle{handle}, result);
}
#endif

int kelvane_identify_buffer(const kelvane_base* base, const void* data, size_t size, kelvane_result* result)
{
    return Identify(base, data != nullptr || size == 0 ? Arguments::Given : Arguments::Missing, result,
                    [data, size](kelvane_result&, Head& head) {
                        MemorySource source(Bytes(data, size));
                        head = ReadHead(source);
                        return true;
                    });
}

int kelvane_identify_read(const kelvane_base* base, kelvane_read_fn read, void* user, kelvane_result* result)
{
    return Identify(base, read != nullptr ? Arguments::Given : Arguments::Missing, result,
                    [read, user](kelvane_result&, Head& head) {
                        CallerStream source(read, user);
                        head = ReadHead(source);
                        return true;
                    });
}

int kelvane_identify_paths(const kelvane_base* base, const char* const* paths, size_t count, unsigned threads,
                           kelvane_result* results)
{
    if (count == 0)
        return KELVANE_OK;
    if (results == nullptr)
        return KELVANE_ERROR_ARGUMENT;
    const std::size_t stride = SizeOf(results);
    char* const first = reinterpret_cast<char*>(results);
    const auto at = [&](std::size_t i) { return reinterpret_cast<kelvane_result*>(first + i * stride); };
    // A size that is refused says nothing of where the next result stands.
    if (Writable<kelvane_result>(stride) == 0) {
        Refuse<kelvane_result>(results);
        return KELVANE_ERROR_ARGUMENT;
    }
    for (std::size_t i = 1; i < count; ++i)
        if (SizeOf(at(i)) != stride)
            return KELVANE_ERROR_ARGUMENT;
    lib::ForEachIndex(count, threads, [&](std::size_t i) {
        kelvane_identify_path(base, paths != nullptr ? paths[i] : nullptr, at(i));
    });
    for (std::size_t i = 0; i < count; ++i) {
        int status;
        std::memcpy(&status, first + i * stride + offsetof(kelvane_result, status), sizeof status);
        if (status != KELVANE_OK)
            return status;
    }
    return KELVANE_OK;
}

int kelvane_check_base(const char* path, kelvane_finding_fn report, void* user, kelvane_error* error)
{
    return Check(report, user, error, [path](kelvane_error& failure) -> std::unique_ptr<ByteSource> {
        if (path == nullptr) {
            Fail(failure, KELVANE_ERROR_ARGUMENT, EINVAL, kInvalidArgument);
            return nullptr;
        }
        return OpenBase(path);
    });
}

int kelvane_check_base_memory(const void* data, size_t size, kelvane_finding_fn report, void* user,
                              kelvane_error* error)
{
    return Check(report, user, error, [data, size](kelvane_error& failure) -> std::unique_ptr<ByteSource> {
        if (data == nullptr && size > 0) {
            Fail(failure, KELVANE_ERROR_ARGUMENT, EINVAL, kInvalidArgument);
            return nullptr;
        }
        return std::make_unique<MemorySource>(Bytes(data, size));
    });
}

}  // extern "C"
