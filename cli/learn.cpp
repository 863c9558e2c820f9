/*
 * Derives one signature line from sample files and reports how it stands against the loaded base.
 * RunLearn drives it: a walk feeds SampleReader, Propose merges the codes into a signature and
 * compares it with the entries of the table, and an optional second walk feeds AgainstReader. The
 * second walk can't come earlier, since it needs both the signature and the identities of the
 * samples. Run then ties the results together by reference for WriteNotes or JsonObject, one of
 * which words them. Both walks add to one atomic count, which the progress display is given.
 */
#include "learn.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base_check.h"
#include "base_lookup.h"
#include "determination.h"
#include "file_access.h"
#include "json.h"
#include "progress.h"
#include "report.h"
#include "text.h"
#include "type_base.h"
#include "walk.h"

namespace kelvane::cli {

namespace {

// A signature that fixes fewer digits than this tells no format from the rest.
constexpr int kFewestFixedDigits = 4;
// The entries that name the most of the files matched under --against, each
// with its count; the rest are summed up in one note.
constexpr std::size_t kTopNames = 5;

// What is kept of one sample after its head has been read. found holds the code and the slot of
// the entry that names it, 0 for none; length tells how much of the code comes from the file's own
// bytes.
struct Sample {
    std::string shown;
    Identified found;
    int length = 0;  // significant bytes
};

using Identities = std::set<std::pair<std::uint64_t, std::uint64_t>>;

std::pair<std::uint64_t, std::uint64_t> Key(const FileIdentity& identity) { return {identity.device, identity.inode}; }

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Failures as a check writes them: error lines on standard error in their
// place, or with --json the check's objects, gathered for the one object.
class Failures {
public:
    Failures(const Formatter& formats, Output& output) : formats_(formats), output_(output) {}

    void Add(std::string_view name, std::string_view message)
    {
        Record record;
        formats_.Failure(name, message, record);
        if (!formats_.FailuresToStandardOutput()) {
            output_.Err(record.text);
            return;
        }
        // The record becomes an item inside the one-line object, where its line end would break
        // the line in two.
        if (!record.text.empty() && record.text.back() == '\n')
            record.text.pop_back();
        json_.push_back(std::move(record.text));
    }
    const std::vector<std::string>& Json() const { return json_; }

private:
    const Formatter& formats_;
    Output& output_;
    std::vector<std::string> json_;
};

// The samples in the order the walk gives them, with the files they are.
class SampleReader final : public Sink {
public:
    SampleReader(const TypeTable& table, Failures& failures, bool recursive, std::atomic<std::uint64_t>& read)
        : table_(table), failures_(failures), recursive_(recursive), read_(read)
    {
    }

    void File(const Target& target) override
    {
        try {
            Head head;
            FileIdentity identity;
            if (const std::optional<std::string_view> refused = ReadHeadOf(target, head, &identity)) {
                failures_.Add(target.shown, *refused);
            } else {
                samples_.push_back(Sample{std::string(target.shown), Identify(head, table_), head.Length});
                identities_.insert(Key(identity));
            }
        } catch (const IOError& error) {
            failures_.Add(target.shown, FailureMessage(target, error, recursive_));
        }
        // Refused and failed files count too. Relaxed order is enough, as no other data is
        // published through this count.
        read_.fetch_add(1, std::memory_order_relaxed);
    }
    void Error(std::string_view name, std::string_view message) override { failures_.Add(name, message); }
    void Idle() override {}
    bool Stopped() const override { return false; }

    const std::vector<Sample>& Samples() const { return samples_; }
    const Identities& Files() const { return identities_; }

private:
    const TypeTable& table_;
    Failures& failures_;
    const bool recursive_;
    std::atomic<std::uint64_t>& read_;
    std::vector<Sample> samples_;
    Identities identities_;
};

// The line proposed and how it stands against the base. Entries are slot
// numbers of the run's table.
struct Proposal {
    std::string signature;
    std::size_t codes = 0;  // distinct
    int fixedDigits = 0;
    std::vector<std::pair<std::size_t, int>> named;  // sample, entry
    int firstMatchingAll = 0;                        // 0: none
    std::vector<int> shadowed;
};

// Propose skips an entry with bits of OutsideDigits in its value, both as a match of the samples
// and as a line to be shadowed.
bool WellFormed(const TypeTable::Pattern& pattern) { return (pattern.value & TypeTable::OutsideDigits) == 0; }

// Works in two passes: first the codes are merged into a signature, then the entries are held
// against the distinct codes and that signature. samples must not be empty, since the first code
// is the starting point; RunLearn returns earlier when there are none.
Proposal Propose(const std::vector<Sample>& samples, const TypeTable& table)
{
    Proposal p;
    // The places beyond a short sample's bytes hold filler, not the format's.
    p.signature = samples.front().found.code;
    for (const Sample& sample : samples) {
        // Three digits stand for one byte: a sample of 2 significant bytes has known = 6, so the
        // places from index 6 on become wildcards even where all samples agree.
        const auto known = static_cast<std::size_t>(sample.length) * 3;
        // A place once turned into '?' is never turned back, so the order of the samples doesn't
        // matter. Codes that end in 112 and 118 leave 11? there.
        for (std::size_t i = 0; i < p.signature.size(); ++i)
            if (i >= known || p.signature[i] != sample.found.code[i])
                p.signature[i] = '?';
    }
    p.fixedDigits =
        static_cast<int>(std::count_if(p.signature.begin(), p.signature.end(), [](char c) { return c != '?'; }));

    std::vector<std::uint64_t> codes;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        codes.push_back(TypeTable::Compile(samples[i].found.code).value);
        // Slot 0 means no entry names the sample. The index is kept, not the name, so that the
        // writers can look the sample up again.
        if (samples[i].found.slot != 0)
            p.named.emplace_back(i, samples[i].found.slot);
    }
    // unique drops only equal neighbours, hence the sort. Codes A, B, A become A, A, B and then A,
    // B, so codes is 2 for three samples.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    p.codes = codes.size();

    const TypeTable::Pattern proposed = TypeTable::Compile(p.signature);
    // Entries are numbered from 1, which leaves 0 free to mean none. Going upwards makes the first
    // hit the one with the lowest number.
    for (int number = 1; number <= table.Count(); ++number) {
        const TypeTable::Pattern& entry = table.PatternOf(number);
        if (!WellFormed(entry))
            continue;
        // Testing the distinct codes is enough, as equal codes match alike. Once an entry is found
        // the scan of the codes is skipped, but the loop runs on to collect the shadowed entries.
        if (p.firstMatchingAll == 0 &&
            std::all_of(codes.begin(), codes.end(), [&entry](std::uint64_t code) { return entry.Matches(code); }))
            p.firstMatchingAll = number;
        if (proposed.Covers(entry))
            p.shadowed.push_back(number);
    }
    return p;
}

// What the files under --against that the proposed line matches are named today.
struct Against {
    std::uint64_t files = 0;  // read, outside the samples
    std::uint64_t matched = 0;
    std::uint64_t unreadable = 0;        // files and folders
    std::map<int, std::uint64_t> names;  // entry (0: none) -> files
};

// Tallies the files under --against and keeps no names or messages: whatever can't be read only
// raises a count. table and samples are held by reference and must outlive the reader; the
// signature is compiled once, up front, and not kept as text.
class AgainstReader final : public Sink {
public:
    AgainstReader(const TypeTable& table, const Identities& samples, std::string_view signature,
                  std::atomic<std::uint64_t>& read)
        : table_(table), samples_(samples), proposed_(TypeTable::Compile(signature)), read_(read)
    {
    }

    void File(const Target& target) override
    {
        // Counted before the read, so that the early returns below are included. The count goes on
        // from that of the samples.
        read_.fetch_add(1, std::memory_order_relaxed);
        Identified found;
        try {
            Head head;
            FileIdentity identity;
            if (ReadHeadOf(target, head, &identity)) {
                ++tally_.unreadable;
                return;
            }
            // Left out before files is raised, so a sample found again under the folder counts
            // neither as a file nor as a match. The test is by identity, so another path to the
            // same file is recognised as well.
            if (samples_.contains(Key(identity)))
                return;
            found = Identify(head, table_);
        } catch (const IOError&) {
            ++tally_.unreadable;
            return;
        }
        ++tally_.files;
        if (!proposed_.Matches(TypeTable::Compile(found.code).value))
            return;
        ++tally_.matched;
        // Slot 0 collects the matched files that no entry names, so the counts in names add up to
        // matched.
        ++tally_.names[found.slot];
    }
    void Error(std::string_view, std::string_view) override { ++tally_.unreadable; }
    void Idle() override {}
    bool Stopped() const override { return false; }

    const Against& Tally() const { return tally_; }

private:
    const TypeTable& table_;
    const Identities& samples_;
    const TypeTable::Pattern proposed_;
    std::atomic<std::uint64_t>& read_;
    Against tally_;
};

// Why DIR can't be walked, or nothing: what opening it says, in the words of
// a check ("Too many levels of symbolic links" for a loop of links), unless it
// is something other than a folder.
std::optional<std::string> FolderFailure(const std::string& dir)
{
    try {
        const Folder folder(dir);
    } catch (const IOError& error) {
        // ENOTDIR alone doesn't settle it: for a path of kind Other the message of the error
        // itself is returned instead.
        if (error.Errno() == ENOTDIR && KindOf(dir) != FileKind::Other)
            return "Not a folder";
        return std::string(error.Precise());
    }
    return std::nullopt;
}

// What names the files matched under --against: one description, which
// several entries may share, with those entries in line order.
struct Name {
    std::vector<int> entries;
    std::uint64_t count = 0;
};

// The most files first, then by the first entry.
std::vector<Name> Ranked(const Against& against, const TypeTable& table)
{
    // Groups entries by description and keeps, for each description, its index in ranked. If
    // entries 3 and 8 share one and have 4 and 2 files, they form one Name with entries {3, 8} and
    // count 6.
    std::vector<Name> ranked;
    std::map<std::string_view, std::size_t> byDescription;
    for (const auto& [number, count] : against.names) {
        if (number == 0)
            continue;
        // ranked.size() is the index the new element is about to get; for a description seen
        // before, try_emplace leaves the old index alone.
        const auto [at, added] = byDescription.try_emplace(table.Slot(number).Description, ranked.size());
        if (added)
            ranked.emplace_back();
        Name& name = ranked[at->second];
        name.entries.push_back(number);
        name.count += count;
    }
    // The names map is walked in rising entry order, so ranked starts out ordered by first entry;
    // a stable sort keeps that order between equal counts.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Name& a, const Name& b) { return a.count > b.count; });
    return ranked;
}

// "line 7" or "lines 7, 9".
std::string LinesOf(const Name& name, const TypeTable& table)
{
    std::string lines = name.entries.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < name.entries.size(); ++i) {
        if (i > 0)
            lines += ", ";
        lines += std::to_string(table.LineOf(name.entries[i]));
    }
    return lines;
}

std::uint64_t Unknown(const Against& against)
{
    const auto it = against.names.find(0);
    return it != against.names.end() ? it->second : 0;
}

// An entry as the listing shows it: "SIGNATURE DESCRIPTION".
std::string EntryText(int number, const Descriptions& descriptions)
{
    std::string text;
    AppendEscaped(text, DescriptionToUtf8(descriptions.Table().Slot(number).SignatureText()));
    text.append(1, ' ').append(descriptions.Of(number).text);
    return text;
}

// "groups 3-4" of a code with length significant bytes, and whether that is one.
std::pair<std::string, bool> FillerGroups(int length)
{
    // Filler starts at the group after the last real byte. With a HeadLength of 4, 3 bytes give
    // "group 4" and 1 byte gives "groups 2-4". length must be below HeadLength, which the caller
    // checks.
    if (length + 1 == HeadLength)
        return {"group " + std::to_string(HeadLength), true};
    return {"groups " + std::to_string(length + 1) + "-" + std::to_string(HeadLength), false};
}

// What a report needs, gathered by reference: the samples, the proposal and the rest must outlive
// it. against has a value only if folder has one, which the writers rely on when they dereference
// folder.
struct Run {
    const std::vector<Sample>& samples;
    const Proposal& proposal;
    std::string_view description;
    const std::optional<std::string>& folder;  // --against
    const std::optional<Against>& against;     // when the folder was walked
    const Descriptions& descriptions;
};

void WriteNotes(const Run& run, Output& output)
{
    const auto note = [&output](std::string line) {
        line.push_back('\n');
        output.Err(line);
    };
    const Proposal& p = run.proposal;
    const TypeTable& table = run.descriptions.Table();
    note(Counted(run.samples.size(), "sample", "samples") + ", " + Counted(p.codes, "distinct code", "distinct codes"));
    for (const Sample& sample : run.samples) {
        if (sample.length >= HeadLength)
            continue;
        const auto [groups, one] = FillerGroups(sample.length);
        std::string line;
        AppendEscaped(line, sample.shown);
        line += ": " + Counted(static_cast<std::uint64_t>(sample.length), "significant byte", "significant bytes") +
                ": " + groups + " of its code " + sample.found.code +
                (one ? " is filler, so its places are wildcarded" : " are filler, so their places are wildcarded");
        note(std::move(line));
    }
    for (const auto& [index, number] : p.named) {
        std::string line;
        AppendEscaped(line, run.samples[index].shown);
        line += ": already named by line " + std::to_string(table.LineOf(number)) + ": " +
                EntryText(number, run.descriptions);
        note(std::move(line));
    }
    if (p.firstMatchingAll != 0)
        note("line " + std::to_string(table.LineOf(p.firstMatchingAll)) +
             " matches every sample: the new line must come before it to take effect: " +
             EntryText(p.firstMatchingAll, run.descriptions));
    else
        note("no line of the base matches every sample");
    for (const int number : p.shadowed)
        note("put first, the new line would shadow line " + std::to_string(table.LineOf(number)) + ": " +
             EntryText(number, run.descriptions));
    if (p.fixedDigits < kFewestFixedDigits)
        note("warning: only " + std::to_string(p.fixedDigits) + " of the " + std::to_string(SignatureLength) +
             (p.fixedDigits == 1 ? " digits is fixed" : " digits are fixed") +
             ": a line this open matches files of many formats");
    // Empty when no folder was given and also when it couldn't be opened; RunLearn has passed that
    // failure on already.
    if (!run.against)
        return;
    const Against& a = *run.against;
    std::string prefix = "against ";
    AppendEscaped(prefix, *run.folder);
    prefix += ": ";
    note(prefix + Counted(a.files, "file", "files") + " outside the samples, " + std::to_string(a.matched) +
         " of them matched by the new line");
    const auto ranked = Ranked(a, table);
    std::uint64_t rest = 0;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const Name& name = ranked[i];
        // With seven descriptions the first five get a note each and the files of the last two are
        // summed in rest, for the single note after the loop.
        if (i < kTopNames)
            note(prefix + std::to_string(name.count) + " named today by " + LinesOf(name, table) + ": " +
                 run.descriptions.Of(name.entries.front()).text);
        else
            rest += name.count;
    }
    if (ranked.size() > kTopNames)
        note(prefix + std::to_string(rest) + " more named today by " +
             Counted(ranked.size() - kTopNames, "other description", "other descriptions"));
    if (const std::uint64_t unknown = Unknown(a); unknown != 0)
        note(prefix + std::to_string(unknown) + " of unknown format today");
    if (a.unreadable != 0)
        note(prefix + Counted(a.unreadable, "file or folder", "files or folders") + " could not be read");
}

// "line": N, "signature": ..., "description": ... of an entry, into the
// object open in json.
void WriteEntry(JsonWriter& json, int number, const Descriptions& descriptions)
{
    // Writes three members but no braces: the caller opens the object and may put members of its
    // own first, as the list of named samples does with the name.
    const TypeTable& table = descriptions.Table();
    json.Key("line").Number(static_cast<std::uint64_t>(table.LineOf(number)));
    json.Key("signature").String(DescriptionToUtf8(table.Slot(number).SignatureText()));
    json.Key("description").Raw(descriptions.Of(number).json);
}

// An array of items, each written by write.
template <typename Items, typename Write>
void WriteArray(JsonWriter& json, const Items& items, Write write)
{
    // write must add exactly one value for each item; the writer sets the commas, and no items
    // leave "[]".
    json.OpenArray();
    for (const auto& item : items)
        write(item);
    json.CloseArray();
}

void WriteAgainst(JsonWriter& json, const std::string& folder, const Against& a, const Descriptions& descriptions)
{
    json.OpenObject().Name(folder, "folder");
    json.Key("files").Number(a.files).Key("matched").Number(a.matched).Key("unreadable").Number(a.unreadable);
    auto ranked = Ranked(a, descriptions.Table());
    // Files without a name come last whatever their count, as an element with no entries; it is
    // written with a null description and an empty list of lines.
    if (const std::uint64_t unknown = Unknown(a); unknown != 0)
        ranked.push_back(Name{{}, unknown});
    json.Key("names");
    WriteArray(json, ranked, [&](const Name& name) {
        json.OpenObject().Key("description");
        if (name.entries.empty())
            json.Null();
        else
            json.Raw(descriptions.Of(name.entries.front()).json);
        json.Key("lines");
        WriteArray(json, name.entries,
                   [&](int number) { json.Number(static_cast<std::uint64_t>(descriptions.Table().LineOf(number))); });
        json.Key("count").Number(name.count).CloseObject();
    });
    json.CloseObject();
}

// The one object of --json. A run without a sample read has null for the line
// and what depends on it, and empty lists.
std::string JsonObject(const Run* run, const std::vector<std::string>& failures)
{
    std::string out;
    JsonWriter json(out);
    json.OpenObject();
    if (run == nullptr) {
        // Both branches write the same keys in the same order, so a reader finds the same members
        // whether or not a line was proposed. A key added to one must be added to the other.
        json.Key("line").Null().Key("signature").Null().Key("description").Null();
        json.Key("samples").Number(0).Key("codes").Number(0);
        json.Key("short").OpenArray().CloseArray().Key("named").OpenArray().CloseArray();
        json.Key("first_match").Null().Key("shadows").OpenArray().CloseArray();
        json.Key("fixed_digits").Null().Key("open").Null().Key("against").Null();
    } else {
        const Proposal& p = run->proposal;
        const Descriptions& descriptions = run->descriptions;
        std::string line = p.signature;
        line.append(1, ' ').append(run->description);
        json.Key("line").String(line).Key("signature").String(p.signature).Key("description").String(run->description);
        json.Key("samples").Number(run->samples.size()).Key("codes").Number(p.codes);
        json.Key("short").OpenArray();
        for (const Sample& sample : run->samples) {
            if (sample.length < HeadLength)
                json.OpenObject()
                    .Name(sample.shown)
                    .Key("code")
                    .String(sample.found.code)
                    .Key("bytes")
                    .Number(static_cast<std::uint64_t>(sample.length))
                    .CloseObject();
        }
        json.CloseArray().Key("named");
        WriteArray(json, p.named, [&](const std::pair<std::size_t, int>& named) {
            json.OpenObject().Name(run->samples[named.first].shown);
            WriteEntry(json, named.second, descriptions);
            json.CloseObject();
        });
        json.Key("first_match");
        if (p.firstMatchingAll == 0) {
            json.Null();
        } else {
            json.OpenObject();
            WriteEntry(json, p.firstMatchingAll, descriptions);
            json.CloseObject();
        }
        json.Key("shadows");
        WriteArray(json, p.shadowed, [&](int number) {
            json.OpenObject();
            WriteEntry(json, number, descriptions);
            json.CloseObject();
        });
        json.Key("fixed_digits").Number(static_cast<std::uint64_t>(p.fixedDigits));
        // The key is written here, its value by one of the two branches below. null also stands
        // for a folder that couldn't be opened, whose failure is then among the errors.
        json.Key("open").Bool(p.fixedDigits < kFewestFixedDigits).Key("against");
        if (run->against)
            WriteAgainst(json, *run->folder, *run->against, descriptions);
        else
            json.Null();
    }
    json.Key("errors");
    WriteArray(json, failures, [&](const std::string& failure) { json.Raw(failure); });
    json.CloseObject();
    out += '\n';
    return out;
}

}  // namespace

int RunLearn(const Options& options, TypeTable& table, Output& output)
{
    if (const auto status = LoadBase(options.base, table, output).exitStatus)
        return *status;
    const Formatter formats(table, options.output, "");
    Failures failures(formats, output);
    const bool json = options.output.format == Format::Json;

    // Declared before progress and both readers, which are all given it, so that it outlives them.
    std::atomic<std::uint64_t> read{0};
    RunProgress progress(options.progress, output, read);

    SampleReader samples(table, failures, options.recursive, read);
    Watched watchedSamples(samples, progress.Get());
    FeedNames(options.files, options.lists,
              WalkOptions{.recursive = options.recursive, .nulSeparated = options.nulSeparated}, watchedSamples);
    // Also reached when every file named has failed. Propose can't take an empty list, so the run
    // has to end here.
    if (samples.Samples().empty()) {
        progress.Stop();
        if (json)
            output.Out(JsonObject(nullptr, failures.Json()));
        else
            output.Err(ProgramLine("no sample could be read, so no line is proposed"));
        return FinishOutput(output, 1);
    }

    const Proposal proposal = Propose(samples.Samples(), table);
    std::optional<Against> against;
    if (options.against) {
        if (const auto failure = FolderFailure(*options.against)) {
            // Not fatal: the line is still proposed and 0 is still passed to FinishOutput, while
            // against remains empty.
            failures.Add(*options.against, *failure);
        } else {
            AgainstReader reader(table, samples.Files(), proposal.signature, read);
            Watched watchedFiles(reader, progress.Get());
            // This walk goes into subfolders whatever options.recursive says, and takes no lists.
            FeedNames({*options.against}, {}, WalkOptions{.recursive = true}, watchedFiles);
            against = reader.Tally();
        }
    }
    // Stopped before the result is written, as on the path without samples above.
    progress.Stop();

    const std::string_view description =
        options.describe ? std::string_view(*options.describe) : PlaceholderDescription;
    const Descriptions descriptions(table);
    const Run run{samples.Samples(), proposal, description, options.against, against, descriptions};
    if (json) {
        output.Out(JsonObject(&run, failures.Json()));
    } else {
        std::string line = proposal.signature;
        line.append(1, ' ').append(description).append(1, '\n');
        output.Out(line);
        WriteNotes(run, output);
    }
    // Samples or a folder that failed don't change the 0 passed here once a line has been
    // proposed.
    return FinishOutput(output, 0);
}

}  // namespace kelvane::cli
