// What a name is, as kelvane-cli and the library read it (ReadingOf,
// ReadFileHead) and the texts they give for it (KindText, FailureText): each
// kind of file named by the user or met in a walk ends in its code or its text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "determination.h"
#include "file_access.h"
#include "scene.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using testing::Scene;

const std::string kExeBytes("MZ\x90\0\x03\0", 6);
const std::string kExeCode = "077090144003";

// The code the rule reads from path, opened from origin, or the text it gives.
std::string Outcome(const std::string& path, Origin origin)
{
    std::optional<Folder> folder;
    const std::string name = origin == Origin::Walked ? fs::path(path).filename().string() : path;
    try {
        if (origin == Origin::Walked)
            folder.emplace(fs::path(path).parent_path().string());
        InputFile file = folder ? InputFile(*folder, name) : InputFile(path);
        Head head;
        if (const auto refused = ReadFileHead(file, origin, head))
            return std::string(*refused);
        return MakeFileCode(head);
    } catch (const IOError& error) {
        return std::string(FailureText(error, folder ? &*folder : nullptr, name));
    }
}

struct NameCase {
    const char* name;
    std::function<std::string(Scene&)> make;  // the path
    Origin origin;
    std::string expected;  // the code, or the text
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NamedFiles : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamedFiles, EndInTheirCodeOrText)
{
    Scene scene;
    EXPECT_EQ(Outcome(GetParam().make(scene), GetParam().origin), GetParam().expected);
}

// A FIFO that a writer fills and closes once it is opened for reading; the
// writer's open waits for that reader alone, which the case opens at once.
TEST(NamedFiles, FifoNamedIsReadToItsEnd)
{
    Scene scene;
    const std::string path = scene.Fifo("fifo");
    std::thread writer([&path] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, kExeBytes.data(), kExeBytes.size());
            ::close(fd);
        }
    });
    const std::string outcome = Outcome(path, Origin::Named);
    writer.join();
    EXPECT_EQ(outcome, kExeCode);
}

// A read of a descriptor that is not open says so in the system's words, not
// by its number.
TEST(NamedFiles, BadDescriptorIsSaidInWords)
{
    char byte;
    try {
        ReadSome(-1, &byte, 1, false);
        FAIL() << "a read of descriptor -1 raised nothing";
    } catch (const IOError& error) {
        EXPECT_EQ(FailureText(error, nullptr, {}), "Bad file descriptor");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NamedFiles,
    ::testing::Values(
        NameCase{"RegularNamed", [](Scene& s) { return s.Write("exe", kExeBytes); }, Origin::Named, kExeCode},
        NameCase{"RegularWalked", [](Scene& s) { return s.Write("exe", kExeBytes); }, Origin::Walked, kExeCode},
        NameCase{"FifoWalked", [](Scene& s) { return s.Fifo("fifo"); }, Origin::Walked, "Is a FIFO"},
        NameCase{"DeviceNamed", [](Scene&) { return std::string("/dev/null"); }, Origin::Named,
                 "Is a character device"},
        NameCase{"DeviceWalked", [](Scene&) { return std::string("/dev/zero"); }, Origin::Walked,
                 "Is a character device"},
        NameCase{"SocketNamed", [](Scene& s) { return s.ListeningSocket("socket"); }, Origin::Named, "Is a socket"},
        NameCase{"SocketWalked", [](Scene& s) { return s.ListeningSocket("socket"); }, Origin::Walked, "Is a socket"},
        NameCase{"FolderNamed", [](Scene& s) { return s.Folder("sub"); }, Origin::Named, "Is a folder"},
        NameCase{"SymbolicLinkLoop",
                 [](Scene& s) {
                     s.Link("b", s / "a");
                     return s.Link("a", s / "b");
                 },
                 Origin::Named, "Too many levels of symbolic links"},
        NameCase{"BrokenLink", [](Scene& s) { return s.Link("broken", s / "nowhere"); }, Origin::Named,
                 "File not found"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane
