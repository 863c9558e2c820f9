#include "report.h"

#include <cerrno>
#include <cstdio>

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

void AppendHex(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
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
            out += "\\\\x";
            AppendHex(out, c);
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
        } else {
            out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    out += '"';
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

InputFile OpenTarget(const Target& target)
{
    if (target.standardInput)
        return InputFile::StandardInput();
    if (target.folder != nullptr)
        return InputFile(*target.folder, target.shown.substr(target.leaf));
    return InputFile(target.shown);
}

std::string_view FailureMessage(const IOError& error, bool recursive)
{
    // A folder is refused on opening. Named by the user without -r, it gets a
    // message that says what to do; met inside a walk, it took the place of a
    // file since the folder was read.
    if (error.Errno() != EISDIR)
        return error.what();
    return recursive ? "Is a folder" : "Is a folder (use -r)";
}

Report::Report(const TypeTable& table, const Options& options, std::string_view baseName)
    : table_(table), options_(options), descriptions_(table)
{
    if (!baseName.empty()) {
        baseLine_ = "  base: ";
        AppendEscaped(baseLine_, baseName);
        baseLine_ += '\n';
    }
}

void Report::Check(const Target& target, Record& record) const
{
    Head head;
    try {
        InputFile file = OpenTarget(target);
        head = ReadHead(file);
    } catch (const IOError& error) {
        Failure(target.shown, FailureMessage(error, options_.recursive), record);
        return;
    }
    const FileCode code = MakeFileCode(head);
    const int number = SlotNumber(FindType(code, table_), table_);
    const Descriptions::Shown& shown = descriptions_.Of(number);
    std::string& out = record.text;
    out.clear();
    record.failed = false;

    if (options_.format == Format::Json) {
        out += "{\"name\": ";
        AppendJsonString(out, target.shown);
        out.append(", \"code\": \"").append(code).append("\", \"description\": ").append(shown.json);
        out.append(", \"mime\": \"").append(shown.mime).append("\", \"extensions\": ").append(shown.jsonExtensions);
        out += ", \"line\": ";
        if (number == 0)
            out += "null";
        else
            AppendNumber(out, static_cast<unsigned>(table_.LineOf(number)));
        out += "}\n";
        return;
    }
    if (!options_.brief) {
        AppendEscaped(out, target.shown);
        out += ": ";
    }
    switch (options_.format) {
    case Format::MimeType: out.append(shown.mime); break;
    case Format::Extension: out.append(shown.extensions); break;
    default: out.append(code).append(1, ' ').append(shown.text); break;
    }
    out += '\n';
    if (options_.explain)
        AppendExplanation(out, head, code, number, table_, baseLine_);
}

void Report::Failure(std::string_view name, std::string_view message, Record& record) const
{
    record.failed = true;
    if (options_.format != Format::Json) {
        record.text = ErrorLine(name, message);
        return;
    }
    record.text = "{\"name\": ";
    AppendJsonString(record.text, name);
    record.text += ", \"error\": ";
    AppendJsonString(record.text, message);
    record.text += "}\n";
}

}  // namespace kelvane::cli
