#include "report.h"

#include <cerrno>
#include <optional>

#include "determination.h"
#include "json.h"
#include "shown_entry.h"
#include "text.h"

namespace kelvane::cli {

namespace {

constexpr std::string_view kNoExtension = "???";  // what --extension prints for none

// Space and DEL fall outside the range, so the explanation shows them in hex only.
bool IsPrintableAscii(unsigned char c) { return c > ' ' && c < 0x7F; }

// The lines of --explain: each significant byte, the code, the match.
void AppendExplanation(std::string& out, const Head& head, std::string_view code, int number, const TypeTable& table,
                       std::string_view baseLine)
{
    // Each head byte owns three characters of code, starting at i * 3: the second byte, i = 1, has
    // characters 3 to 5. The code must reach that far, since substr throws when its start lies
    // past the end.
    for (int i = 0; i < head.Length; ++i) {
        const unsigned char byte = head.Bytes[static_cast<std::size_t>(i)];
        out += "  byte ";
        out += std::to_string(i + 1);
        out += " at offset ";
        out += std::to_string(head.Offsets[static_cast<std::size_t>(i)]);
        out += ": 0x";
        AppendHex(out, byte);
        // Only a to z is folded, by the distance from 'a' to 'A': 0x70 is shown as 'p', folded to
        // 'P', while the hex stays that of the byte in the head.
        const bool lower = byte >= 'a' && byte <= 'z';
        if (IsPrintableAscii(byte))
            out.append(" '").append(1, static_cast<char>(byte)).append("'");
        if (lower)
            out.append(", folded to '").append(1, static_cast<char>(byte - 'a' + 'A')).append("'");
        out += " -> ";
        out.append(code.substr(static_cast<std::size_t>(i) * 3, 3));
        out += '\n';
    }
    // The positions without a byte share one line: Length 3 gives "byte 4", Length 2 "bytes 3-4"
    // and Length 0 "bytes 1-4". The literal "-4" relies on HeadLength being 4.
    if (head.Length < HeadLength) {
        out += head.Length + 1 == HeadLength ? "  byte " : "  bytes ";
        out += std::to_string(head.Length + 1);
        if (head.Length + 1 < HeadLength)
            out += "-4";
        if (head.SizeZero) {
            out += ": none, the file's size is 0, so it is not read -> 000\n";
        } else {
            out += ": none, the file ends at offset ";
            out += std::to_string(head.End);
            out += " -> 000\n";
        }
    }
    out.append("  code ").append(code).append(1, '\n');
    out.append(baseLine);
    // Returns before LineOf and Slot are asked for an entry that does not exist.
    if (number == 0) {
        out += "  no entry of the base matches\n";
        return;
    }
    out += "  matched line ";
    out += std::to_string(table.LineOf(number));
    out += " of the base: ";
    AppendEscaped(out, table.Slot(number).SignatureText());
    out += '\n';
}

// A null entry is the unknown format: its text still comes from ShowEntry, but its JSON
// description is null, which a reader can tell from a real description.
Descriptions::Shown MakeShown(const cType* entry)
{
    const ShownEntry entryShown = ShowEntry(entry);
    Descriptions::Shown shown;
    shown.text = EscapeControls(entryShown.description);
    if (entry == nullptr)
        JsonWriter(shown.json).Null();
    else
        JsonWriter(shown.json).String(entryShown.description);
    shown.mime = entryShown.mime;
    JsonWriter extensions(shown.jsonExtensions);
    extensions.OpenArray();
    for (std::size_t i = 0; i < entryShown.extensions.size(); ++i) {
        if (i > 0)
            shown.extensions.push_back('/');
        shown.extensions.append(entryShown.extensions[i]);
        extensions.String(entryShown.extensions[i]);
    }
    extensions.CloseArray();
    // Only the plain form gets the placeholder; the JSON array stays empty.
    if (shown.extensions.empty())
        shown.extensions = kNoExtension;
    else
        shown.extensions = EscapeControls(shown.extensions);
    return shown;
}

}  // namespace

namespace {

// {"name": ..., "code": ..., "description": ..., "mime": ..., "extensions":
// [...], "line": N}, null for the description and line of no match.
void AppendJsonResult(std::string& out, std::string_view name, const Checked& checked, const Descriptions::Shown& shown,
                      const TypeTable& table)
{
    JsonWriter json(out);
    json.OpenObject().Name(name);
    // The description and extensions were encoded in MakeShown, so they go in through Raw; String
    // would quote and escape them a second time.
    json.Key("code").String(checked.found.code).Key("description").Raw(shown.json);
    json.Key("mime").String(shown.mime).Key("extensions").Raw(shown.jsonExtensions).Key("line");
    if (checked.found.slot == 0)
        json.Null();
    else
        json.Number(static_cast<std::uint64_t>(table.LineOf(checked.found.slot)));
    json.CloseObject();
    out += '\n';
}

// "NAME: " unless brief, then the result line, the MIME type or the extensions.
void AppendResultLine(std::string& out, std::string_view name, std::string_view code, const Descriptions::Shown& shown,
                      const FormatOptions& options)
{
    if (!options.brief) {
        AppendEscaped(out, name);
        out += ": ";
    }
    // Json does not get here, because Result returns before this call.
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
        return ReadFileHead(input, Origin::Handed, head);
    }
    // A walked entry is opened by its leaf name within the folder the target holds, any other name
    // as it is shown. The origin passed to ReadFileHead follows the same split.
    const bool walked = target.folder != nullptr;
    InputFile file = walked ? InputFile(*target.folder, target.Opened()) : InputFile(target.shown);
    // Stored before the head is read, so the caller has the identity even when the target is
    // refused or the read throws.
    if (identity != nullptr)
        *identity = file.Identity();
    // Read as a file, it would take the names of the list that it is.
    if (target.listedOnStandardInput && file.Identity() == StandardInputIdentity())
        return "Is standard input, read as the list";
    return ReadFileHead(file, walked ? Origin::Walked : Origin::Named, head);
}

std::string_view FailureMessage(const Target& target, const IOError& error, bool recursive)
{
    // A folder named by the user without -r gets a message that says what to
    // do; met inside a walk, it took the place of a file since the folder was
    // read; as standard input, no -r would walk it.
    if (error.Errno() == EISDIR && !recursive && !target.standardInput)
        return "Is a folder (use -r)";
    return FailureText(error, target.folder.get(), target.standardInput ? std::string_view() : target.Opened());
}

// Slot numbers index the array directly and 0 has a place of its own, hence one pointer more than
// Count(). make_unique leaves each of them null.
Descriptions::Descriptions(const TypeTable& table)
    : table_(table), made_(std::make_unique<std::atomic<const Shown*>[]>(static_cast<std::size_t>(table.Count()) + 1))
{
}

// Once an entry is made, this costs one atomic load and no lock. The acquire pairs with the
// release store below, so a thread that sees the pointer also sees the finished strings.
const Descriptions::Shown& Descriptions::Of(int number) const
{
    std::atomic<const Shown*>& made = made_[static_cast<std::size_t>(number)];
    if (const Shown* shown = made.load(std::memory_order_acquire))
        return *shown;
    // Two threads may both miss the first load; the later one to get the lock finds the pointer
    // set and makes nothing. Relaxed is enough here, as the stores happen under this same lock.
    const std::lock_guard lock(making_);
    if (const Shown* shown = made.load(std::memory_order_relaxed))
        return *shown;
    // The vector holds pointers, so its growth does not move a Shown, and references returned
    // earlier stay valid as long as this object lives.
    owned_.push_back(std::make_unique<const Shown>(MakeShown(number == 0 ? nullptr : &table_.Slot(number))));
    made.store(owned_.back().get(), std::memory_order_release);
    return *owned_.back();
}

// Only IOError becomes a failure; other exceptions reach the caller. The message is copied into a
// string of its own, so the result does not depend on what the view points to.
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
    checked.found = Identify(checked.head, table);
    return checked;
}

Formatter::Formatter(const TypeTable& table, const FormatOptions& options, std::string_view baseName)
    : table_(table), options_(options), descriptions_(table)
{
    // Escaped once here for all results; without a base name the line stays empty and
    // AppendExplanation adds nothing for it.
    if (!baseName.empty()) {
        baseLine_ = "  base: ";
        AppendEscaped(baseLine_, baseName);
        baseLine_ += '\n';
    }
}

// Overwrites both fields of record, so one Record can serve name after name.
void Formatter::Result(std::string_view name, const Checked& checked, Record& record) const
{
    if (checked.failure) {
        Failure(name, *checked.failure, record);
        return;
    }
    const Descriptions::Shown& shown = descriptions_.Of(checked.found.slot);
    record.text.clear();
    record.failed = false;
    // JSON returns before the explain step, so that option adds nothing to it.
    if (options_.format == Format::Json) {
        AppendJsonResult(record.text, name, checked, shown, table_);
        return;
    }
    AppendResultLine(record.text, name, checked.found.code, shown, options_);
    if (options_.explain)
        AppendExplanation(record.text, checked.head, checked.found.code, checked.found.slot, table_, baseLine_);
}

void Formatter::Failure(std::string_view name, std::string_view message, Record& record) const
{
    record.failed = true;
    if (options_.format != Format::Json) {
        record.text = ErrorLine(name, message);
        return;
    }
    record.text.clear();
    JsonWriter(record.text).OpenObject().Name(name).Key("error").String(message).CloseObject();
    record.text += '\n';
}

}  // namespace kelvane::cli
