// The main window shown things that are not ordinary files: FIFOs, sockets,
// links that lead nowhere, names a terminal would take for something else, a
// file that turns into a folder after it was listed, and a Types.dat that is no
// file or that may not be read. Every check ends, in a label or in the error box.
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QTest>

#include "Unit1.h"
#include "gui_support.h"
#include "type_base.h"

using kelvane::testing::ModalWatcher;
using kelvane::testing::WorkFolder;
using kelvane::testing::WriteFile;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// Set in the child that checks an unreadable base as nobody: the folder to run in.
constexpr const char* kChildFolder = "KELVANE_UNREADABLE_BASE_FOLDER";
// The child's exit statuses beside QTest's count of failures.
constexpr int kCouldNotDrop = 125;
constexpr int kStillReadable = 124;
constexpr int kCannotReach = 123;

const std::string kBase = "077090?????? exe\n";
const std::string kExeBytes("MZ\x90\0\x03\0", 6);
const QString kExe = QStringLiteral("077090144003 exe");
const QString kNoHead = QStringLiteral("000000000000 Неизвестный формат");
const QString kChecking = QStringLiteral("Проверка...");

kelvane::platform::FileList* Files() { return frmMain->ui.filMain; }

int RowOf(const std::string& name)
{
    const auto* model = Files()->entries();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->entry(row).Name == name)
            return row;
    return -1;
}

// Selects the raw name and checks it by the button; the boxes it raised.
QList<ModalWatcher::Box> Check(const std::string& name)
{
    const int row = RowOf(name);
    if (row < 0)
        qFatal("not listed: %s", name.c_str());
    Files()->setCurrentIndex(Files()->entries()->index(row));
    ModalWatcher watcher;
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    return watcher.boxes;
}

// The descriptors that must stay open while the window checks: the writing end
// of a FIFO, a listening socket.
class KeptOpen {
public:
    ~KeptOpen()
    {
        for (const int fd : fds_)
            ::close(fd);
    }

    // A FIFO that a writer holds open with bytes waiting: a reader that blocks
    // or reads to the end would never come back.
    void FifoWithWriter(const std::string& path)
    {
        QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        fds_.push_back(fd);
        QCOMPARE(::write(fd, kExeBytes.data(), kExeBytes.size()), static_cast<ssize_t>(kExeBytes.size()));
    }

    void ListeningSocket(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(path.size() < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        fds_.push_back(fd);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(fd, 1), 0);
    }

private:
    std::vector<int> fds_;
};

}  // namespace

class TestHostileGui : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitApplication(); }
    void init();
    void cleanup();

    void hostileEntryIsListedAndChecked_data();
    void hostileEntryIsListedAndChecked();
    void fileReplacedByAFolderAfterListing();
    void baseThatIsNoFileCountsAsMissing_data();
    void baseThatIsNoFileCountsAsMissing();
    void unreadableBaseIsReportedAndStartGoesOn();

private:
    void start();

    std::unique_ptr<WorkFolder> work_;
    std::unique_ptr<KeptOpen> kept_;
    std::optional<ProgramForms> forms_;
};

void TestHostileGui::init()
{
    work_ = std::make_unique<WorkFolder>();
    kept_ = std::make_unique<KeptOpen>();
    WriteFile(*work_ / "Types.dat", kBase);
    WriteFile(*work_ / "exe", kExeBytes);
}

void TestHostileGui::cleanup()
{
    forms_.reset();
    kept_.reset();
    work_.reset();
}

void TestHostileGui::start()
{
    forms_.emplace();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

void TestHostileGui::hostileEntryIsListedAndChecked_data()
{
    using Make = std::function<void(const std::string& path, KeptOpen& kept)>;
    QTest::addColumn<std::string>("name");
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("shown");  // in the file list
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("box");  // the error box's text; empty: none
    const Make exe = [](const std::string& path, KeptOpen&) { WriteFile(path, kExeBytes); };
    const auto link = [](const char* target) {
        return Make([target](const std::string& path, KeptOpen&) { fs::create_symlink(target, path); });
    };
    // Streams and devices report no size, so nothing is read from them.
    QTest::newRow("FIFO without a writer") << std::string("fifo") << Make([](const std::string& path, KeptOpen&) {
        QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
    }) << QStringLiteral("fifo") << kNoHead << QString();
    QTest::newRow("FIFO with a writer and bytes waiting")
        << std::string("fifo-w") << Make([](const std::string& path, KeptOpen& kept) { kept.FifoWithWriter(path); })
        << QStringLiteral("fifo-w") << kNoHead << QString();
    QTest::newRow("link to /dev/zero") << std::string("zero") << link("/dev/zero") << QStringLiteral("zero") << kNoHead
                                       << QString();
    QTest::newRow("listening socket") << std::string("sock") << Make([](const std::string& path, KeptOpen& kept) {
        kept.ListeningSocket(path);
    }) << QStringLiteral("sock") << kChecking
                                      << QStringLiteral("I/O error 6.");
    QTest::newRow("link to a file") << std::string("link") << link("exe") << QStringLiteral("link") << kExe
                                    << QString();
    QTest::newRow("broken link") << std::string("broken") << link("nowhere") << QStringLiteral("broken") << kChecking
                                 << QStringLiteral("File not found.");
    QTest::newRow("link loop") << std::string("loop") << link("loop") << QStringLiteral("loop") << kChecking
                               << QStringLiteral("File not found.");
    QTest::newRow("hidden file") << std::string(".hidden") << exe << QStringLiteral(".hidden") << kExe << QString();
    // Shown with the odd bytes visible, opened by the raw bytes.
    QTest::newRow("name with a newline") << std::string("two\nlines") << exe << QStringLiteral("two\\x0Alines") << kExe
                                         << QString();
    QTest::newRow("name with a tab") << std::string("tab\there") << exe << QStringLiteral("tab\\x09here") << kExe
                                     << QString();
    QTest::newRow("name not UTF-8") << std::string("bad\xFF\xFEname") << exe << QStringLiteral("bad\\xFF\\xFEname")
                                    << kExe << QString();
    QTest::newRow("leading dash") << std::string("-rf") << exe << QStringLiteral("-rf") << kExe << QString();
}

void TestHostileGui::hostileEntryIsListedAndChecked()
{
    using Make = std::function<void(const std::string& path, KeptOpen& kept)>;
    QFETCH(std::string, name);
    QFETCH(Make, make);
    QFETCH(QString, shown);
    QFETCH(QString, label);
    QFETCH(QString, box);
    make(*work_ / name, *kept_);
    if (QTest::currentTestFailed())
        return;
    start();
    const int row = RowOf(name);
    QVERIFY2(row >= 0, "not listed");
    QCOMPARE(Files()->entries()->index(row).data().toString(), shown);

    const auto boxes = Check(name);
    QCOMPARE(frmMain->ui.lblFormat->text(), label);
    QCOMPARE(boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(boxes[0].Text, box);
        QCOMPARE(boxes[0].Title, QStringLiteral("Kelvane"));
        QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
    }
    // The program goes on: the next check is an ordinary one.
    QCOMPARE(Check("exe").size(), 0);
    QCOMPARE(frmMain->ui.lblFormat->text(), kExe);
}

void TestHostileGui::fileReplacedByAFolderAfterListing()
{
    WriteFile(*work_ / "swapped", kExeBytes);
    start();
    fs::remove(*work_ / "swapped");
    fs::create_directory(*work_ / "swapped");
    const auto boxes = Check("swapped");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("File access denied."));
    QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(frmMain->ui.lblFormat->text(), kChecking);
}

void TestHostileGui::baseThatIsNoFileCountsAsMissing_data()
{
    using Make = std::function<void(const std::string& path, KeptOpen& kept)>;
    QTest::addColumn<Make>("make");
    QTest::newRow("FIFO without a writer")
        << Make([](const std::string& path, KeptOpen&) { QCOMPARE(::mkfifo(path.c_str(), 0644), 0); });
    QTest::newRow("FIFO with a writer and bytes waiting")
        << Make([](const std::string& path, KeptOpen& kept) { kept.FifoWithWriter(path); });
    QTest::newRow("link to /dev/zero") << Make(
        [](const std::string& path, KeptOpen&) { fs::create_symlink("/dev/zero", path); });
    QTest::newRow("listening socket") << Make(
        [](const std::string& path, KeptOpen& kept) { kept.ListeningSocket(path); });
}

// Start-up reads nothing from it, shows "Базы не найдены" before the window and
// checks against the empty base.
void TestHostileGui::baseThatIsNoFileCountsAsMissing()
{
    using Make = std::function<void(const std::string& path, KeptOpen& kept)>;
    QFETCH(Make, make);
    fs::remove(*work_ / "Types.dat");
    make(*work_ / "Types.dat", *kept_);
    if (QTest::currentTestFailed())
        return;
    ModalWatcher watcher;
    start();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].Text, QStringLiteral("Базы не найдены"));
    QCOMPARE(watcher.boxes[0].Icon, QMessageBox::NoIcon);
    QCOMPARE(watcher.boxes[0].VisibleWindows, QStringList());
    QCOMPARE(kelvane::TypeBase.Count(), 0);
    QCOMPARE(Check("exe").size(), 0);
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("077090144003 Неизвестный формат"));
}

// Start-up with a Types.dat that may not be read, in the current folder: the
// error box before the window, then the window with the empty base.
void CheckUnreadableBase()
{
    if (::access("Types.dat", R_OK) == 0)
        QSKIP("this user reads a file of mode 000 and can't give up the right to");
    ModalWatcher watcher;
    const ProgramForms forms;
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].Text, QStringLiteral("File access denied."));
    QCOMPARE(watcher.boxes[0].Title, QStringLiteral("Kelvane"));
    QCOMPARE(watcher.boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(watcher.boxes[0].VisibleWindows, QStringList());
    QVERIFY(frmMain->isVisible());
    QCOMPARE(kelvane::TypeBase.Count(), 0);
    QCOMPARE(Check("exe").size(), 0);
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("077090144003 Неизвестный формат"));
}

// Root reads a file of mode 000, so as root the check runs in a child of this
// program that has given up root for nobody, where permissions apply.
class UnreadableBaseChild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitApplication(); }
    void unreadableBase() { CheckUnreadableBase(); }
};

void TestHostileGui::unreadableBaseIsReportedAndStartGoesOn()
{
    QCOMPARE(::chmod(work_->path().c_str(), 0755), 0);
    QCOMPARE(::chmod((*work_ / "exe").c_str(), 0644), 0);
    QCOMPARE(::chmod((*work_ / "Types.dat").c_str(), 0000), 0);
    if (::geteuid() != 0) {
        CheckUnreadableBase();
        return;
    }
    // Everything the child needs is made before fork: between fork and exec
    // only async-signal-safe calls are made.
    char self[4096] = {};
    QVERIFY(::readlink("/proc/self/exe", self, sizeof self - 1) > 0);
    // Qt makes a runtime folder of its own where none is given; this one goes
    // with the work folder.
    const std::string runtime = *work_ / "runtime";
    QCOMPARE(::mkdir(runtime.c_str(), 0700), 0);
    QCOMPARE(::chown(runtime.c_str(), kNobody, kNobody), 0);
    const char* runtimeBefore = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> savedRuntime =
        runtimeBefore ? std::optional<std::string>(runtimeBefore) : std::nullopt;
    QVERIFY(::setenv(kChildFolder, work_->path().c_str(), 1) == 0);
    QVERIFY(::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1) == 0);
    char* const argv[] = {self, nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(kCouldNotDrop);
        if (::access(self, X_OK) != 0)
            ::_exit(kCannotReach);
        ::execv(self, argv);
        ::_exit(127);
    }
    ::unsetenv(kChildFolder);
    if (savedRuntime)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the child ended by a signal");
    if (WEXITSTATUS(status) == kCouldNotDrop)
        QSKIP("could not change to the user nobody (65534)");
    if (WEXITSTATUS(status) == kCannotReach)
        QSKIP("the user nobody can't reach this test program: a folder on its path is closed to others");
    if (WEXITSTATUS(status) == kStillReadable)
        QSKIP("the user nobody reads a file of mode 000 here");
    QCOMPARE(WEXITSTATUS(status), 0);
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (const char* folder = std::getenv(kChildFolder)) {
        if (::chdir(folder) != 0)
            return 126;
        if (::access("Types.dat", R_OK) == 0)
            return kStillReadable;
        UnreadableBaseChild child;
        return QTest::qExec(&child);
    }
    TestHostileGui test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hostile.moc"
