#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "file_access.h"
#include "output.h"

namespace kelvane::cli {

namespace {

constexpr std::size_t kListChunk = 64 * 1024;

class Walker {
public:
    Walker(bool recursive, Sink& sink) : recursive_(recursive), sink_(sink) {}

    // A name given on the command line or in a list: a link to a folder is
    // followed there, and anything that is not a folder is checked as it is.
    void Name(std::string name)
    {
        if (recursive_ && IsFolder(name))
            Folder(name, true);
        else
            sink_.File(std::move(name));
    }

    void List(const std::string& list);

private:
    struct Entry {
        std::string name;
        bool folder;
        bool operator<(const Entry& other) const { return name < other.name; }
    };

    void Folder(const std::string& path, bool given);
    bool ReadFolder(const std::string& path, bool given, std::vector<Entry>& entries);

    bool recursive_;
    Sink& sink_;
};

// Reads the whole folder and closes it before walking on, so a deep tree holds
// one folder open at a time rather than one per level.
bool Walker::ReadFolder(const std::string& path, bool given, std::vector<Entry>& entries)
{
    // Inside the walk a link is passed over, also one put in a folder's place
    // after the folder was listed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (given ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        if (!given && errno == ELOOP)
            return true;
        sink_.Error(ErrorLine(path, ErrnoMessage(errno)));
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int err = errno;
        ::close(fd);
        sink_.Error(ErrorLine(path, ErrnoMessage(err)));
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG || type == DT_DIR)
            entries.push_back(Entry{name, type == DT_DIR});
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0)
        sink_.Error(ErrorLine(path, ErrnoMessage(err)));
    return true;
}

void Walker::Folder(const std::string& path, bool given)
{
    std::vector<Entry> entries;
    if (!ReadFolder(path, given, entries))
        return;
    std::sort(entries.begin(), entries.end());
    const std::string prefix = path.ends_with('/') ? path : path + '/';
    for (Entry& entry : entries) {
        if (sink_.Stopped())
            return;
        std::string full = prefix + entry.name;
        if (entry.folder)
            Folder(full, false);
        else
            sink_.File(std::move(full));
    }
}

void Walker::List(const std::string& list)
{
    const bool standardInput = list == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        sink_.Error(ErrorLine(list, ErrnoMessage(errno)));
        return;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (S_ISDIR(st.st_mode)) {
        sink_.Error(ErrorLine(list, "Is a folder"));
    } else {
        std::vector<char> buffer(kListChunk);
        std::string pending;  // a name that runs across reads
        for (;;) {
            if (!regular) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 0) == 0)
                    sink_.Idle();
            }
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                sink_.Error(ErrorLine(list, ErrnoMessage(errno)));
                break;
            }
            if (got == 0) {
                if (!pending.empty())
                    Name(std::move(pending));
                break;
            }
            const char* begin = buffer.data();
            const char* end = begin + got;
            while (begin < end && !sink_.Stopped()) {
                const char* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
                if (lf == nullptr) {
                    pending.append(begin, end);
                    break;
                }
                pending.append(begin, lf);
                if (!pending.empty())
                    Name(std::move(pending));
                pending.clear();
                begin = lf + 1;
            }
            if (sink_.Stopped())
                break;
        }
    }
    if (!standardInput)
        ::close(fd);
}

}  // namespace

void FeedNames(const std::vector<std::string>& files, const std::vector<std::string>& lists, bool recursive,
               Sink& sink)
{
    Walker walker(recursive, sink);
    for (const std::string& file : files) {
        if (sink.Stopped())
            return;
        walker.Name(file);
    }
    for (const std::string& list : lists) {
        if (sink.Stopped())
            return;
        walker.List(list);
    }
}

}  // namespace kelvane::cli
