// The browsing controls on Windows, driven as a user drives them: the drive
// box's drive letters with their kinds' icons, a drive's root, folders named
// with "\" or "/", and files checked under names that only UTF-16 holds
// (Cyrillic, beyond the BMP) and under paths longer than MAX_PATH, given as
// paths or as file:///C:/... URIs.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QUrl>

#include "Unit1.h"
#include "command_line.h"
#include "gui_support.h"
#include "platform/paths.h"
#include "type_base.h"

using kelvane::testing::ModalWatcher;
using kelvane::testing::WorkFolder;
using kelvane::testing::WriteFile;
namespace fs = std::filesystem;
namespace platform = kelvane::platform;

namespace {

const std::string kBase = "137080078071 Изображение PNG\n";
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const QString kPngLine = QStringLiteral("137080078071 Изображение PNG");

// The drive Windows runs from, "C:\" as a rule.
std::string SystemDrive()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (length < 3)
        qFatal("no Windows folder");
    return QString::fromWCharArray(folder, 3).toStdString();
}

QImage Drawn(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// The row of the folder list that stands for folder, in any case, or -1.
int RowOfFolder(const platform::FolderList* folders, const std::string& folder)
{
    for (int row = 0; row < folders->model()->rowCount(); ++row)
        if (QString::fromStdString(folders->itemFolder(row))
                .compare(QString::fromStdString(folder), Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

// Folders made under the work folder by their UTF-8 path, through the
// long-path prefix that Windows needs past MAX_PATH.
void MakeFolders(const std::string& folder) { fs::create_directories(platform::NativePath("\\\\?\\" + folder)); }

void MakeFile(const std::string& path, std::string_view bytes) { WriteFile("\\\\?\\" + path, bytes); }

std::string FileUri(const std::string& path)
{
    QString slashed = QString::fromStdString(path);
    slashed.replace(u'\\', u'/');
    return "file:///" + QUrl::toPercentEncoding(slashed, "/:").toStdString();
}

}  // namespace

class TestWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitApplication(); }
    void init();
    void cleanup();

    void drivesListed();
    void choosingADriveShowsItsRoot();
    void driveOfAFolderNamedInSmallLetters();
    void folderSteps_data();
    void folderSteps();
    void joinPath_data();
    void joinPath();
    void checksUnderAnyName_data();
    void checksUnderAnyName();

private:
    void start();

    std::unique_ptr<WorkFolder> work_;
    std::optional<ProgramForms> forms_;
};

void TestWindows::init()
{
    work_ = std::make_unique<WorkFolder>();
    WriteFile(*work_ / "Types.dat", kBase);
}

void TestWindows::cleanup()
{
    forms_.reset();
    work_.reset();
}

void TestWindows::start()
{
    forms_.emplace();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

// Every item a drive letter's root in order, the system drive a fixed one,
// the work folder's drive the one chosen; the base of the current folder
// loaded, as on Linux.
void TestWindows::drivesListed()
{
    start();
    QCOMPARE(kelvane::TypeBase.Count(), 1);
    QCOMPARE(frmMain->ui.dirMain->folder(), work_->path());
    const platform::DriveBox* drives = frmMain->ui.drvMain;
    QVERIFY(drives->count() > 0);
    std::string previous;
    for (int i = 0; i < drives->count(); ++i) {
        const std::string root = drives->root(i);
        QVERIFY2(root.size() == 3 && root[0] >= 'A' && root[0] <= 'Z' && root.substr(1) == ":\\", root.c_str());
        QVERIFY(root > previous);
        QVERIFY(drives->itemText(i).startsWith(QString::fromStdString(root)));
        QVERIFY(!drives->itemIcon(i).isNull());
        previous = root;
    }
    const int system = drives->findData(QByteArray::fromStdString(SystemDrive()));
    QVERIFY(system >= 0);
    QCOMPARE(Drawn(drives->itemIcon(system)), Drawn(drives->style()->standardIcon(QStyle::SP_DriveHDIcon)));
    QCOMPARE(drives->root(drives->currentIndex()), work_->path().substr(0, 3));
}

// The root is the one row of the path; its folders follow, one of them
// Windows' own.
void TestWindows::choosingADriveShowsItsRoot()
{
    start();
    platform::DriveBox* drives = frmMain->ui.drvMain;
    const std::string root = SystemDrive();
    const int item = drives->findData(QByteArray::fromStdString(root));
    QVERIFY(item >= 0);
    drives->setCurrentIndex(item);
    emit drives->activated(item);
    const platform::FolderList* folders = frmMain->ui.dirMain;
    QCOMPARE(folders->folder(), root);
    QCOMPARE(frmMain->ui.filMain->folder(), root);
    QCOMPARE(folders->currentIndex().row(), 0);
    QCOMPARE(folders->model()->index(0, 0).data().toString(), QString::fromStdString(root));
    wchar_t windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryW(windows, MAX_PATH + 1);
    QVERIFY(RowOfFolder(folders, QString::fromWCharArray(windows).toStdString()) > 0);
    QCOMPARE(drives->currentIndex(), item);
}

// Windows names a drive in either case; the box shows the drive all the same.
void TestWindows::driveOfAFolderNamedInSmallLetters()
{
    start();
    std::string folder = work_->path();
    folder[0] = static_cast<char>(folder[0] - 'A' + 'a');
    frmMain->ui.dirMain->setFolder(folder);
    const platform::DriveBox* drives = frmMain->ui.drvMain;
    QVERIFY(drives->currentIndex() >= 0);
    QCOMPARE(drives->root(drives->currentIndex()), work_->path().substr(0, 3));
}

void TestWindows::folderSteps_data()
{
    QTest::addColumn<std::string>("given");  // under the work folder, "~" standing for it
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<QStringList>("shown");  // the rows of the path below the work folder
    QTest::newRow("backslashes") << std::string("~\\a\\b") << std::string("~\\a\\b") << QStringList{"a", "b"};
    QTest::newRow("slashes") << std::string("~/a/b") << std::string("~\\a\\b") << QStringList{"a", "b"};
    QTest::newRow("trailing separator, dots")
        << std::string("~\\a\\.\\b\\..\\b\\") << std::string("~\\a\\b") << QStringList{"a", "b"};
    QTest::newRow("Cyrillic") << std::string("~\\Папка\\Снимки") << std::string("~\\Папка\\Снимки")
                              << QStringList{"Папка", "Снимки"};
}

void TestWindows::folderSteps()
{
    QFETCH(std::string, given);
    QFETCH(std::string, folder);
    QFETCH(QStringList, shown);
    const auto expand = [this](std::string path) { return path.replace(0, 1, work_->path()); };
    MakeFolders(expand(folder));
    start();
    platform::FolderList* folders = frmMain->ui.dirMain;
    folders->setFolder(expand(given));
    QCOMPARE(folders->folder(), expand(folder));
    QCOMPARE(frmMain->ui.filMain->folder(), expand(folder));
    // "C:\", then one row per step of the work folder, then those of the row.
    const int current = folders->currentIndex().row();
    QCOMPARE(folders->model()->index(0, 0).data().toString(), QString::fromStdString(work_->path().substr(0, 3)));
    QStringList below;
    for (int row = current - static_cast<int>(shown.size()) + 1; row <= current; ++row)
        below << folders->model()->index(row, 0).data().toString();
    QCOMPARE(below, shown);
    QCOMPARE(current, static_cast<int>(std::count(folders->folder().begin(), folders->folder().end(), '\\')));
}

void TestWindows::joinPath_data()
{
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("path");
    QTest::newRow("folder") << std::string("C:\\a") << std::string("C:\\a\\f.bin");
    QTest::newRow("a drive's root") << std::string("C:\\") << std::string("C:\\f.bin");
    QTest::newRow("share") << std::string("\\\\server\\share") << std::string("\\\\server\\share\\f.bin");
}

void TestWindows::joinPath()
{
    QFETCH(std::string, folder);
    QFETCH(std::string, path);
    QCOMPARE(JoinPath(folder, "f.bin"), path);
}

void TestWindows::checksUnderAnyName_data()
{
    QTest::addColumn<std::string>("folder");  // below the work folder
    QTest::addColumn<std::string>("name");
    QTest::addColumn<int>("given");  // 0: a path with "\", 1: with "/", 2: a file:/// URI
    // Longer than MAX_PATH in UTF-16 units, whatever the work folder's path.
    const std::string deep = [] {
        std::string path;
        while (QString::fromStdString(path).size() < 300)
            path += "\\длинная папка " + std::to_string(path.size());
        return path.substr(1);
    }();
    const std::pair<const char*, std::pair<std::string, std::string>> places[] = {
        {"Cyrillic folder", {"Папка с файлами", "снимок экрана.png"}},
        {"beyond the BMP", {"ноты \xF0\x9D\x84\x9E", "\xF0\x9F\x98\x80.png"}},
        {"past MAX_PATH", {deep, "снимок.png"}},
    };
    const char* ways[] = {"backslashes", "slashes", "file URI"};
    for (const auto& [tag, place] : places)
        for (int way = 0; way < 3; ++way)
            QTest::addRow("%s, %s", tag, ways[way]) << place.first << place.second << way;
}

// Given on the command line: the folder opens, the file is selected and its
// line shown, with no error.
void TestWindows::checksUnderAnyName()
{
    QFETCH(std::string, folder);
    QFETCH(std::string, name);
    QFETCH(int, given);
    const std::string where = *work_ / folder;
    MakeFolders(where);
    MakeFile(where + "\\" + name, kPng);
    std::string path = where + "\\" + name;
    if (given == 1)
        std::replace(path.begin(), path.end(), '\\', '/');
    if (given == 2)
        path = FileUri(path);
    const char* argv[] = {"kelvane", path.c_str()};
    const CommandLine line = ReadCommandLine(2, argv);
    QCOMPARE(line.Asks, CommandLine::Request::Run);
    QVERIFY(line.Path);
    start();
    ModalWatcher watcher;
    frmMain->openPath(*line.Path);
    QCOMPARE(watcher.boxes.size(), 0);
    QCOMPARE(frmMain->ui.dirMain->folder(), where);
    QCOMPARE(frmMain->ui.filMain->fileName(), name);
    QCOMPARE(frmMain->ui.lblFormat->text(), kPngLine);
}

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
