// kelvane-cli.exe as a user on Windows runs it, and the core under it: drive
// letters, both separators, Cyrillic and non-BMP names in walks, paths longer
// than 260 characters, the reserved names, a file another process holds
// without sharing, a folder without the right to list it, CR LF lists, a
// Ctrl-Z in a base, where the base is found, and what a file is by two names.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "file_access.h"
#include "temp_dir.h"
#include "text.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;

// A code is the file's first bytes in decimal, three digits a byte: 137 080 078 071 is 0x89 P N G,
// and 080 075 003 004 is P K 3 4, the first four bytes of kPngBytes and of kZipBytes.
const std::string kBase = "137080078071 PNG\n080075003004 ZIP\n";
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";
// The length is given because the last byte is a zero: built from the bare literal, the string
// would stop before it and hold five bytes, not six.
const std::string kZipBytes = std::string("PK\x03\x04\x14\x00", 6);
// What follows the name in an output line, so an expected line is the name as printed plus kPng or
// kZip.
const std::string kPng = ": 137080078071 PNG\n";
const std::string kZip = ": 080075003004 ZIP\n";

// The units are copied one to one, which fits because wchar_t has 16 bits on Windows; a name such
// as 😀.png takes two units for its first character.
std::wstring Wide(std::string_view utf8)
{
    const auto units = Utf8ToUtf16(utf8);
    return std::wstring(units->begin(), units->end());
}

// A folder name of 50 characters; six of them make a path past 300.
const std::string kLongName(50, 'l');
// Relative to the tree, and it must spell the same folders that Tree's constructor makes. Its
// length is 4 + 6 * 51 = 310 characters, past 260 before the tree's own path is put in front.
std::string LongFolder()
{
    std::string path = "long";
    for (int i = 0; i < 6; ++i)
        path += "\\" + kLongName;
    return path;
}

// The files of every case, made through the \\?\ form where a name is
// reserved or the path long. dir holds only backslashes.
class Tree {
public:
    Tree() : full_(VerbatimPath(dir.Path()))
    {
        Write("base.dat", kBase);
        Write("png", kPngBytes);
        Write("zip", kZipBytes);
        // CreateDirectoryW makes the last folder of a path and not its parents, so each folder
        // comes before what lies in it.
        Folder("папка");
        Write("папка\\архив.zip", kZipBytes);
        Write("папка\\😀.png", kPngBytes);
        Folder("папка\\дело №1");
        Write("папка\\дело №1\\𝔘𝔫𝔦𝔠𝔬𝔡𝔢", kPngBytes);
        std::string path = "long";
        Folder(path);
        // Each pass lengthens path by one level and makes that folder; after six passes path
        // equals LongFolder().
        for (int i = 0; i < 6; ++i)
            Folder(path += "\\" + kLongName);
        Write(path + "\\deep.png", kPngBytes);
        Folder("reserved");
        for (const char* name : {"CON", "nul.txt", "aux", "dot."})
            Write(std::string("reserved\\") + name, kZipBytes);
    }

    std::string Path() const { return dir.Path().string(); }
    std::string operator/(std::string_view name) const { return Path() + "\\" + std::string(name); }

    void Folder(const std::string& name) const
    {
        ASSERT_TRUE(::CreateDirectoryW((full_ + L"\\" + Wide(name)).c_str(), nullptr));
    }
    // CREATE_NEW refuses a name that already exists, so a case can't overwrite a file of the tree
    // unnoticed. The handle is closed before returning, or its share mode of 0 would keep the
    // program from opening the file.
    void Write(const std::string& name, std::string_view bytes) const
    {
        const HANDLE file = ::CreateFileW((full_ + L"\\" + Wide(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    }

    // Stands before full_, which is built from it: members are initialised in the order they are
    // declared.
    TempDir dir;

private:
    std::wstring full_;
};

// args and out are functions because the tree's path is known only once the test has made it. err
// is plain text, so the cases that expect an error use names that don't depend on that path.
struct RunCase {
    const char* name;
    std::function<std::vector<std::string>(const Tree&)> args;
    std::function<std::string(const Tree&)> out;
    std::string err;
    int status;
    // Given by the cases that pass - for their list or base; the default lets the others leave it
    // out.
    std::optional<std::string> input = std::nullopt;
};
// GoogleTest finds this by argument type and prints the case's name in place of the object's raw
// bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Windows : public ::testing::TestWithParam<RunCase> {};

TEST_P(Windows, MatchesByteForByte)
{
    const Tree tree;
    const RunCase& c = GetParam();
    // Each case's own arguments follow these. CtrlZEndsTheBase passes a second -B, and the output
    // it expects is that of the later one.
    std::vector<std::string> args{"-B", "base.dat"};
    for (std::string& arg : c.args(tree))
        args.push_back(std::move(arg));
    const CliResult r = RunCli({.args = args, .cwd = tree.Path(), .input = c.input});
    EXPECT_EQ(r.out, c.out(tree));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

using Args = std::vector<std::string>;
// For output that doesn't depend on the tree. The text is captured by value, since the case
// outlives the argument.
auto Fixed(std::string text)
{
    return [text](const Tree&) { return text; };
}

INSTANTIATE_TEST_SUITE_P(
    Names, Windows,
    ::testing::Values(
        RunCase{"DriveLetterWithBackslashes", [](const Tree& t) { return Args{t / "png"}; },
                [](const Tree& t) { return t / "png" + kPng; }, "", 0},
        RunCase{"DriveLetterWithSlashes",
                [](const Tree& t) { return Args{fs::path(t.Path()).generic_string() + "/zip"}; },
                [](const Tree& t) { return fs::path(t.Path()).generic_string() + "/zip" + kZip; }, "", 0},
        RunCase{"WalkJoinsWithBackslashes",
                [](const Tree&) {
                    // The folder's contents stand at its own place among the names, between
                    // архив.zip and 😀.png.
                    return Args{"-r", "папка"};
                },
                Fixed("папка\\архив.zip" + kZip + "папка\\дело №1\\𝔘𝔫𝔦𝔠𝔬𝔡𝔢" + kPng + "папка\\😀.png" + kPng), "", 0},
        RunCase{"WalkOfAFolderEndingInASlash",
                [](const Tree&) {
                    // The slash given at the end serves as the separator, with no backslash added;
                    // joins further down still use one.
                    return Args{"-r", "папка/"};
                },
                Fixed("папка/архив.zip" + kZip + "папка/дело №1\\𝔘𝔫𝔦𝔠𝔬𝔡𝔢" + kPng + "папка/😀.png" + kPng), "", 0},
        RunCase{"WalkGivenBothSeparators",
                [](const Tree&) {
                    return Args{"-r", "папка/дело №1\\"};
                },
                Fixed("папка/дело №1\\𝔘𝔫𝔦𝔠𝔬𝔡𝔢" + kPng), "", 0},
        RunCase{"WalkOfAVerbatimPath",
                [](const Tree& t) {
                    // The / binds tighter than the +, so the prefix goes before the whole joined
                    // path.
                    return Args{"-r", "\\\\?\\" + t / "папка\\дело №1"};
                },
                [](const Tree& t) { return "\\\\?\\" + t / "папка\\дело №1\\𝔘𝔫𝔦𝔠𝔬𝔡𝔢" + kPng; }, "", 0},
        RunCase{"NamesOfTheArguments",
                [](const Tree&) {
                    return Args{"папка\\😀.png", "папка/архив.zip"};
                },
                Fixed("папка\\😀.png" + kPng + "папка/архив.zip" + kZip), "", 0},
        RunCase{"PathPast260Named", [](const Tree& t) { return Args{t / LongFolder() + "\\deep.png"}; },
                [](const Tree& t) { return t / LongFolder() + "\\deep.png" + kPng; }, "", 0},
        RunCase{"PathPast260Walked",
                [](const Tree& t) {
                    return Args{"-r", t / "long"};
                },
                [](const Tree& t) { return t / LongFolder() + "\\deep.png" + kPng; }, "", 0},
        RunCase{"ReservedNamesNameTheirDevices",
                [](const Tree&) {
                    // As arguments both names mean the NUL device, despite the folder and the
                    // extension; walked in the next case, the same nul.txt is a file.
                    return Args{"NUL", "reserved\\nul.txt"};
                },
                Fixed(""),
                "kelvane-cli: NUL: Is a character device.\nkelvane-cli: reserved\\nul.txt: Is a character device.\n",
                1},
        RunCase{"ReservedNamesInAWalkAreFiles",
                [](const Tree&) {
                    // The expected order is neither that of creation nor alphabetical regardless
                    // of case: CON comes first because capitals sort before small letters.
                    return Args{"-r", "reserved"};
                },
                Fixed("reserved\\CON" + kZip + "reserved\\aux" + kZip + "reserved\\dot." + kZip + "reserved\\nul.txt" +
                      kZip),
                "", 0},
        RunCase{"CrLfList",
                [](const Tree&) {
                    // A carriage return left on a line would make the name "png\r", which is no
                    // file of the tree.
                    return Args{"-f", "-"};
                },
                Fixed("png" + kPng + "папка\\😀.png" + kPng + "zip" + kZip), "", 0, "png\r\nпапка\\😀.png\r\nzip\r\n"},
        RunCase{"CtrlZEndsTheBase",
                [](const Tree&) {
                    // The PNG line before the \x1a counts and the ZIP line after it does not, so
                    // zip is printed with its bare code and the text for an unknown format, still
                    // with status 0.
                    return Args{"-B", "-", "png", "zip"};
                },
                Fixed("png" + kPng + "zip: 080075003004 Неизвестный формат\n"), "", 0,
                "137080078071 PNG\r\n\x1a\r\n080075003004 ZIP\r\n"},
        RunCase{"MissingDrive", [](const Tree&) { return Args{"Q:\\nothing"}; }, Fixed(""),
                "kelvane-cli: Q:\\nothing: File not found.\n", 1},
        RunCase{"FolderNamedWithoutR", [](const Tree&) { return Args{"папка"}; }, Fixed(""),
                "kelvane-cli: папка: Is a folder (use -r).\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Another process holds the file open and shares it with no one.
TEST(Sharing, FileHeldWithoutSharingIsAccessDenied)
{
    const Tree tree;
    // The share mode, the third argument, is 0, so other opens are refused while this handle
    // lives; it has to stay open until RunCli returns.
    const HANDLE held = ::CreateFileW(Wide(tree / "png").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const CliResult r = RunCli({.args = {"-B", "base.dat", "png", "zip"}, .cwd = tree.Path()});
    ::CloseHandle(held);
    EXPECT_EQ(r.out, "zip" + kZip);
    EXPECT_EQ(r.err, "kelvane-cli: png: File access denied.\n");
    EXPECT_EQ(r.status, 1);
}

// A folder whose DACL is empty, so no one may list it; its error line stands
// in its place and the walk goes on.
TEST(Rights, FolderWithoutTheRightToListIt)
{
    const Tree tree;
    tree.Folder("t");
    tree.Folder("t\\locked");
    // Made before the rights are taken away, as afterwards the folder would refuse it. Its absence
    // from the output shows that the folder was not entered.
    tree.Write("t\\locked\\png", kPngBytes);
    tree.Write("t\\zip", kZipBytes);
    // A list without entries grants nothing to anyone, whereas a null DACL would grant everything
    // to everyone. The bare header is room enough for it.
    ACL empty{};
    ASSERT_TRUE(::InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    std::wstring locked = Wide(tree / "t\\locked");
    // PROTECTED keeps the parent's inheritable entries out; they would give the access back.
    ASSERT_EQ(::SetNamedSecurityInfoW(locked.data(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &empty, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    WIN32_FIND_DATAW found;
    // Tries the listing from here first, since the run proves nothing where the empty list is not
    // enforced.
    const HANDLE search = ::FindFirstFileW((locked + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        ::FindClose(search);
        GTEST_SKIP() << "the folder can still be listed: wine keeps a DACL but does not enforce it, and the "
                        "POSIX mode bits it maps to bind no one running as root";
    }
    const CliResult r = RunCli({.args = {"-B", "base.dat", "-r", "t"}, .cwd = tree.Path()});
    EXPECT_EQ(r.out, "t\\zip" + kZip);
    EXPECT_EQ(r.err, "kelvane-cli: t\\locked: File access denied.\n");
    EXPECT_EQ(r.status, 1);
}

// --check-base without PATH names the base that was found.
struct LookupCase {
    const char* name;
    // Variables for the run, each as NAME=value.
    std::function<std::vector<std::string>(const Tree&)> env;  // made in the tree
    std::function<std::string(const Tree&)> base;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class BaseSearch : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BaseSearch, FindsTheRightBase)
{
    const Tree tree;
    tree.Write("Types.dat", kBase);  // the current folder's, which is never read
    // Both places are filled in every case, so the variables alone decide between them.
    for (const char* folder : {"roaming", "roaming\\kelvane", "machine", "machine\\kelvane"})
        tree.Folder(folder);
    tree.Write("roaming\\kelvane\\Types.dat", kBase);
    tree.Write("machine\\kelvane\\Types.dat", kBase);
    const CliResult r = RunCli({.args = {"--check-base"}, .cwd = tree.Path(), .env = GetParam().env(tree)});
    // Compares the first line alone; the rest of the report is not looked at.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "base: " + GetParam().base(tree));
}

// Cuts the program's path after its last separator of either kind and keeps that separator. With
// none, npos + 1 wraps to 0 and the bare file name is left.
std::string BesideTheProgram()
{
    const std::string program = CliPath();
    return program.substr(0, program.find_last_of("\\/") + 1) + "Types.dat";
}

// The first two cases set two variables each, the expected winner and one it must beat, which pins
// the order pair by pair.
INSTANTIATE_TEST_SUITE_P(
    Places, BaseSearch,
    ::testing::Values(
        LookupCase{"KelvaneBaseFirst",
                   [](const Tree& t) {
                       // KELVANE_BASE names the base file itself; APPDATA and ProgramData name a
                       // folder that holds kelvane\Types.dat.
                       return std::vector<std::string>{"KELVANE_BASE=" + t / "base.dat", "APPDATA=" + t / "roaming"};
                   },
                   [](const Tree& t) { return t / "base.dat"; }},
        LookupCase{"AppDataBeforeProgramData",
                   [](const Tree& t) {
                       return std::vector<std::string>{"APPDATA=" + t / "roaming", "ProgramData=" + t / "machine"};
                   },
                   [](const Tree& t) { return t / "roaming" + "\\kelvane\\Types.dat"; }},
        LookupCase{"ProgramData",
                   [](const Tree& t) { return std::vector<std::string>{"ProgramData=" + t / "machine"}; },
                   [](const Tree& t) { return t / "machine" + "\\kelvane\\Types.dat"; }},
        LookupCase{"BesideTheProgramNotTheCurrentFolder", [](const Tree&) { return std::vector<std::string>{}; },
                   [](const Tree&) { return BesideTheProgram(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Two names of one file are one file, by volume and file index; two files
// with the same bytes are two.
TEST(Identity, HardLinksAreOneFile)
{
    const Tree tree;
    // The new name comes first and the existing file second.
    ASSERT_TRUE(::CreateHardLinkW(Wide(tree / "second").c_str(), Wide(tree / "png").c_str(), nullptr));
    tree.Write("copy", kPngBytes);
    const FileIdentity first = InputFile(tree / "png").Identity();
    EXPECT_EQ(InputFile(tree / "second").Identity(), first);
    EXPECT_NE(InputFile(tree / "copy").Identity(), first);
    // Two indexes left at zero would also compare equal, so the link check needs a real one.
    EXPECT_NE(first.inode, 0u);
}

}  // namespace
}  // namespace kelvane::testing
