#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "file_access.h"
#include "list_splitter.h"

namespace kelvane::cli {

namespace {

constexpr std::size_t kListChunk = 64 * 1024;

class Walker {
public:
    Walker(const WalkOptions& options, Sink& sink) : options_(options), sink_(sink) {}

    void StandardInput()
    {
        Target& target = Reused();
        target.shown.assign(1, '-');
        target.standardInput = true;
        Emit();
    }

    // A name given on the command line or in a list: a link to a folder is
    // followed there, and anything that is not a folder is checked as it is.
    void Name(std::string_view name);
    void List(const std::string& list);

private:
    struct Entry {
        std::string name;
        bool folder;
        bool operator<(const Entry& other) const { return name < other.name; }
    };

    // The one target the walker hands out, cleared; its name keeps the room
    // it had, so a long run allocates no name of its own for each file.
    Target& Reused()
    {
        target_.leaf = 0;
        target_.standardInput = false;
        target_.listedOnStandardInput = false;
        return target_;
    }
    // Hands target_ to the sink. It lets go of its folder at once, so that a
    // folder the walk has left is closed as soon as no slot holds it.
    void Emit()
    {
        sink_.File(target_);
        target_.folder.reset();
    }
    // One folder of the walk in hand: its entries, sorted, how far they are
    // walked, and the length of its path with the '/' that ends it.
    struct Level {
        std::shared_ptr<const Folder> folder;
        std::vector<Entry> entries;
        std::size_t next = 0;
        std::size_t prefix = 0;
    };

    // path ends in '/'; folder is open there.
    void Walk(std::shared_ptr<const Folder> folder, std::string& path);
    void Enter(std::vector<Level>& levels, std::shared_ptr<const Folder> folder, const std::string& path);
    // A name of a list; false once the sink has stopped.
    bool FromList(const ListName& name);

    const WalkOptions& options_;
    Sink& sink_;
    Target target_;
    bool listOnStandardInput_ = false;  // the list being read is standard input
};

void Walker::Name(std::string_view name)
{
    if (!options_.recursive || !IsFolder(std::string(name))) {
        Target& target = Reused();
        target.shown = name;
        target.listedOnStandardInput = listOnStandardInput_;
        Emit();
        return;
    }
    std::shared_ptr<const Folder> folder;
    try {
        folder = std::make_shared<const Folder>(name);
    } catch (const IOError& error) {
        sink_.Error(name, error.Precise());
        return;
    }
    std::string path(name);
    if (!path.ends_with('/'))
        path += '/';
    Walk(folder, path);
}

// The walk keeps its levels in a list of its own rather than on the stack, so a
// tree deeper than the stack allows is walked as any other.
void Walker::Walk(std::shared_ptr<const Folder> folder, std::string& path)
{
    std::vector<Level> levels;
    Enter(levels, std::move(folder), path);
    while (!levels.empty() && !sink_.Stopped()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const Entry& entry = level.entries[level.next++];
        path.resize(level.prefix);
        path += entry.name;
        if (!entry.folder) {
            Target& target = Reused();
            target.shown = path;
            target.folder = level.folder;
            target.leaf = level.prefix;
            Emit();
            continue;
        }
        std::shared_ptr<const Folder> subfolder;
        try {
            subfolder = std::make_shared<const Folder>(*level.folder, entry.name);
        } catch (const IOError& error) {
            // A link put in the folder's place since it was listed is passed
            // over like any link inside the walk.
            if (error.Errno() != ELOOP)
                sink_.Error(path, error.Precise());
            continue;
        }
        path += '/';
        Enter(levels, std::move(subfolder), path);
    }
}

// The whole folder is read and sorted before walking on; its descriptor stays
// open while its subfolders are walked, to open each of its entries in turn.
void Walker::Enter(std::vector<Level>& levels, std::shared_ptr<const Folder> folder, const std::string& path)
{
    sink_.Walking(path);
    Level level;
    try {
        // Links are passed over inside the walk, and so is what is neither file
        // nor folder.
        folder->ReadEntries(Links::Skipped, [&level](std::string_view name, EntryType type) {
            if (type != EntryType::Other)
                level.entries.push_back(Entry{std::string(name), type == EntryType::Folder});
        });
    } catch (const IOError& error) {
        // The entries read before the failure are still walked.
        sink_.Error(std::string_view(path).substr(0, path.size() - 1), error.Precise());
    }
    std::sort(level.entries.begin(), level.entries.end());
    level.folder = std::move(folder);
    level.prefix = path.size();
    levels.push_back(std::move(level));
}

bool Walker::FromList(const ListName& name)
{
    if (name.cut) {
        std::string shown(name.bytes);
        shown += "...";
        sink_.Error(shown, "Invalid filename");
    } else {
        Name(name.bytes);
    }
    return !sink_.Stopped();
}

void Walker::List(const std::string& list)
{
    std::unique_ptr<InputFile> file;
    try {
        file = std::make_unique<InputFile>(list == "-" ? InputFile::StandardInput() : OpenToTheEnd(list));
    } catch (const IOError& error) {
        sink_.Error(list, error.Precise());
        return;
    }
    listOnStandardInput_ = list == "-" || NamesStandardInput(list);
    ListSplitter splitter(options_.nulSeparated ? '\0' : '\n');
    const ListNameVisitor visit = [this](const ListName& name) { return FromList(name); };
    const auto buffer = std::make_unique_for_overwrite<char[]>(kListChunk);
    while (!sink_.Stopped()) {
        if (file->WouldWait()) {
            sink_.Idle();
            if (sink_.Stopped())
                break;
        }
        std::size_t got;
        try {
            got = file->Read(buffer.get(), kListChunk);
        } catch (const IOError& error) {
            sink_.Error(list, error.Precise());
            return;
        }
        if (got == 0)
            break;
        if (!splitter.Feed(std::string_view(buffer.get(), got), visit))
            break;
    }
    if (!sink_.Stopped())
        splitter.End(visit);
}

}  // namespace

void FeedNames(const std::vector<std::string>& files, const std::vector<std::string>& lists, const WalkOptions& options,
               Sink& sink)
{
    Walker walker(options, sink);
    for (const std::string& file : files) {
        if (sink.Stopped())
            return;
        if (file == "-")
            walker.StandardInput();
        else
            walker.Name(file);
    }
    for (const std::string& list : lists) {
        if (sink.Stopped())
            return;
        walker.List(list);
    }
}

}  // namespace kelvane::cli
