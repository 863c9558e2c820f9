#include "report.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "determination.h"
#include "output.h"
#include "tail.h"
#include "text.h"

namespace kelvane::cli {

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kNoExtension = "???";  // what --extension prints for none

void AppendUnicodeEscape(std::string& out, unsigned value)
{
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

void AppendNumber(std::string& out, std::uint64_t value) { out += std::to_string(value); }

// U+FFFD, for each byte of a name that is not UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// The UTF-8 of U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR begins so;
// tools that split text at Unicode line ends would split a record there.
constexpr std::string_view kLineSeparatorsLead = "\xE2\x80";

// The standard alphabet, with padding.
void AppendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[(v >> shift) & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 0)
        return;
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += left == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
}

bool IsPrintableAscii(unsigned char c) { return c > ' ' && c < 0x7F; }

// The lines of --explain: each significant byte, the code, the match.
void AppendExplanation(std::string& out, const Head& head, std::string_view code, int number,
                       const TypeTable& table, std::string_view baseLine)
{
    for (int i = 0; i < head.Length; ++i) {
        const unsigned char byte = head.Bytes[static_cast<std::size_t>(i)];
        out += "  byte ";
        AppendNumber(out, static_cast<unsigned>(i + 1));
        out += " at offset ";
        AppendNumber(out, head.Offsets[static_cast<std::size_t>(i)]);
        out += ": 0x";
        AppendHex(out, byte);
        const bool lower = byte >= 'a' && byte <= 'z';
        if (IsPrintableAscii(byte))
            out.append(" '").append(1, static_cast<char>(byte)).append("'");
        if (lower)
            out.append(", folded to '").append(1, static_cast<char>(byte - 'a' + 'A')).append("'");
        out += " -> ";
        out.append(code.substr(static_cast<std::size_t>(i) * 3, 3));
        out += '\n';
    }
    if (head.Length < HeadLength) {
        out += head.Length + 1 == HeadLength ? "  byte " : "  bytes ";
        AppendNumber(out, static_cast<unsigned>(head.Length + 1));
        if (head.Length + 1 < HeadLength)
            out += "-4";
        out += ": none, the file ends at offset ";
        AppendNumber(out, head.End);
        out += " -> 000\n";
    }
    out.append("  code ").append(code).append(1, '\n');
    out.append(baseLine);
    if (number == 0) {
        out += "  no entry of the base matches\n";
        return;
    }
    out += "  matched line ";
    AppendNumber(out, static_cast<unsigned>(table.LineOf(number)));
    out += " of the base: ";
    AppendEscaped(out, table.Slot(number).SignatureText());
    out += '\n';
}

Descriptions::Shown MakeShown(std::string_view description, bool unknown)
{
    Descriptions::Shown shown;
    const std::string decoded = unknown ? std::string(UnknownFormat) : DescriptionToUtf8(description);
    shown.text = EscapeControls(decoded);
    const Tail tail = unknown ? Tail{} : ReadTail(decoded);
    if (unknown)
        shown.json.append("null");
    else
        AppendJsonString(shown.json, decoded);
    shown.mime = tail.mime.empty() ? std::string(kOctetStream) : tail.mime;
    shown.jsonExtensions.push_back('[');
    for (std::size_t i = 0; i < tail.extensions.size(); ++i) {
        if (i > 0) {
            shown.extensions.push_back('/');
            shown.jsonExtensions.append(", ");
        }
        shown.extensions.append(tail.extensions[i]);
        AppendJsonString(shown.jsonExtensions, tail.extensions[i]);
    }
    shown.jsonExtensions.push_back(']');
    if (shown.extensions.empty())
        shown.extensions = kNoExtension;
    else
        shown.extensions = EscapeControls(shown.extensions);
    return shown;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes)
{
    out += '"';
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceLength(bytes);
        const auto c = static_cast<unsigned char>(bytes[0]);
        if (length == 0) {
            out += kReplacement;
            bytes.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendUnicodeEscape(out, c);
                else
                    out += static_cast<char>(c);
            }
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(bytes[1]) <= 0x9F) {
            AppendUnicodeEscape(out, static_cast<unsigned char>(bytes[1]));  // a C1 control
        } else if (length == 3 && bytes.starts_with(kLineSeparatorsLead) &&
                   (static_cast<unsigned char>(bytes[2]) == 0xA8 || static_cast<unsigned char>(bytes[2]) == 0xA9)) {
            AppendUnicodeEscape(out, 0x2000u + static_cast<unsigned char>(bytes[2]) - 0x80u);  // U+2028, U+2029
        } else {
            out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    out += '"';
}

void AppendJsonName(std::string& out, std::string_view name)
{
    out += "\"name\": ";
    AppendJsonString(out, name);
    if (IsStrictUtf8(name))
        return;
    out += ", \"name_bytes\": \"";
    AppendBase64(out, name);
    out += '"';
}

namespace {

// {"name": ..., "code": ..., "description": ..., "mime": ..., "extensions":
// [...], "line": N}, null for the description and line of no match.
void AppendJsonResult(std::string& out, std::string_view name, const Checked& checked, const Descriptions::Shown& shown,
                      const TypeTable& table)
{
    out += '{';
    AppendJsonName(out, name);
    out.append(", \"code\": \"").append(checked.code).append("\", \"description\": ").append(shown.json);
    out.append(", \"mime\": \"").append(shown.mime).append("\", \"extensions\": ").append(shown.jsonExtensions);
    out += ", \"line\": ";
    if (checked.number == 0)
        out += "null";
    else
        AppendNumber(out, static_cast<unsigned>(table.LineOf(checked.number)));
    out += "}\n";
}

// "NAME: " unless brief, then the result line, the MIME type or the extensions.
void AppendResultLine(std::string& out, std::string_view name, std::string_view code, const Descriptions::Shown& shown,
                      const FormatOptions& options)
{
    if (!options.brief) {
        AppendEscaped(out, name);
        out += ": ";
    }
    switch (options.format) {
    case Format::MimeType: out.append(shown.mime); break;
    case Format::Extension: out.append(shown.extensions); break;
    default: out.append(code).append(1, ' ').append(shown.text); break;
    }
    out += '\n';
}

}  // namespace

std::optional<std::string_view> ReadHeadOf(const Target& target, Head& head, FileIdentity* identity)
{
    if (target.standardInput) {
        InputFile input = InputFile::StandardInput();
        if (identity != nullptr)
            *identity = input.Identity();
        head = ReadHead(input);
        if (input.Kind() == FileKind::Stream || input.Kind() == FileKind::Socket)
            ReadToTheEnd(input);
        return std::nullopt;
    }
    // Inside a walk only regular files are checked: anything else in a file's
    // place came there since its folder was read. A FIFO or a pipe named as a
    // file (/dev/stdin, <(...)) is read as FILE "-" is.
    const bool walked = target.folder != nullptr;
    InputFile file = walked ? InputFile(*target.folder, target.Opened()) : InputFile(target.shown);
    if (identity != nullptr)
        *identity = file.Identity();
    if (walked && file.Kind() == FileKind::Stream)
        return KindMessage(file.Kind());
    return ReadNamedHead(file, head);
}

std::string_view FailureMessage(const Target& target, const IOError& error, bool recursive)
{
    // A folder is refused on opening. Named by the user without -r, it gets a
    // message that says what to do; met inside a walk, it took the place of a
    // file since the folder was read.
    if (error.Errno() == EISDIR && !recursive)
        return "Is a folder (use -r)";
    // Standard input is open already: its failures are of reading.
    if (target.standardInput)
        return error.Precise();
    return NamedFailureMessage(error, target.folder.get(), target.Opened());
}

Descriptions::Descriptions(const TypeTable& table)
    : table_(table), made_(std::make_unique<std::atomic<const Shown*>[]>(static_cast<std::size_t>(table.Count()) + 1))
{
}

const Descriptions::Shown& Descriptions::Of(int number) const
{
    std::atomic<const Shown*>& made = made_[static_cast<std::size_t>(number)];
    if (const Shown* shown = made.load(std::memory_order_acquire))
        return *shown;
    const std::lock_guard lock(making_);
    if (const Shown* shown = made.load(std::memory_order_relaxed))
        return *shown;
    const std::string_view description = number == 0 ? std::string_view() : table_.Slot(number).Description;
    owned_.push_back(std::make_unique<const Shown>(MakeShown(description, number == 0)));
    made.store(owned_.back().get(), std::memory_order_release);
    return *owned_.back();
}

Checked CheckTarget(const Target& target, const TypeTable& table, bool recursive)
{
    Checked checked;
    try {
        if (const std::optional<std::string_view> refused = ReadHeadOf(target, checked.head)) {
            checked.failure.emplace(*refused);
            return checked;
        }
    } catch (const IOError& error) {
        checked.failure.emplace(FailureMessage(target, error, recursive));
        return checked;
    }
    checked.code = MakeFileCode(checked.head);
    checked.number = SlotNumber(FindType(checked.code, table), table);
    return checked;
}

Formatter::Formatter(const TypeTable& table, const FormatOptions& options, std::string_view baseName)
    : table_(table), options_(options), descriptions_(table)
{
    if (!baseName.empty()) {
        baseLine_ = "  base: ";
        AppendEscaped(baseLine_, baseName);
        baseLine_ += '\n';
    }
}

void Formatter::Result(std::string_view name, const Checked& checked, Record& record) const
{
    if (checked.failure) {
        Failure(name, *checked.failure, record);
        return;
    }
    const Descriptions::Shown& shown = descriptions_.Of(checked.number);
    record.text.clear();
    record.failed = false;
    if (options_.format == Format::Json) {
        AppendJsonResult(record.text, name, checked, shown, table_);
        return;
    }
    AppendResultLine(record.text, name, checked.code, shown, options_);
    if (options_.explain)
        AppendExplanation(record.text, checked.head, checked.code, checked.number, table_, baseLine_);
}

void Formatter::Failure(std::string_view name, std::string_view message, Record& record) const
{
    record.failed = true;
    if (options_.format != Format::Json) {
        record.text = ErrorLine(name, message);
        return;
    }
    record.text = "{";
    AppendJsonName(record.text, name);
    record.text += ", \"error\": ";
    AppendJsonString(record.text, message);
    record.text += "}\n";
}

}  // namespace kelvane::cli
