// The main window driven as a user drives it: checks by button, Enter and double
// click, the beep, the error box, the missing base and the installed one, the
// browsing controls, the result line, and a file or folder given on the command
// line or dropped on the window.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "command_line.h"
#ifndef _WIN32
#include "file_kinds.h"
#endif
#include "gui_support.h"
#include "platform/dialogs.h"
#include "platform/entries.h"
#include "platform/paths.h"
#include "platform/result_label.h"
#include "type_base.h"

using kelvane::platform::EntryListModel;
using kelvane::platform::Separator;
using kelvane::testing::BeepCounter;
using kelvane::testing::ModalWatcher;
using kelvane::testing::WorkFolder;
using kelvane::testing::WriteFile;

namespace {

// The folder tree's row of folder, or -1 when it is not listed.
int RowOfFolder(const kelvane::platform::FolderList* folders, const std::string& folder)
{
    // Rows are matched by the full raw path, not by the name shown, so folder must be spelled as
    // the list holds it: absolute, and with no separator at its end unless it is the root.
    for (int row = 0; row < folders->model()->rowCount(); ++row)
        if (folders->itemFolder(row) == folder)
            return row;
    return -1;
}

// "Архив" in Windows-1251.
const std::string kCp1251Archive = "\xC0\xF0\xF5\xE8\xE2";

// IFF's is a description far wider than the window.
const std::string kLongDescription =
    "Файл IFF (звук AIFF, AIFF-C, 8SVX, изображение ILBM) или текст, начинающийся словом «Form» "
    "(например, «Format:» в файле copyright пакета Debian) (.aiff, .aif, .aifc, .8svx, .iff, .ilbm; "
    "application/x-iff)";

const std::string kBase =
    "080075003004 Архив ZIP\n"
    "077090?????? Программа MS-DOS\r\n"
    "082065082033 " +
    kCp1251Archive +
    " RAR\n"
    "070079082077 " +
    kLongDescription + "\n";

// One file that init() writes into the work folder, together with the line a check of it must
// give.
struct Sample {
    // Part of a data row's name, so it has to differ from sample to sample.
    const char* Tag;
    // Raw bytes as the file system holds them, which need not be UTF-8.
    std::string Name;
    std::string Content;
    // The code counts letters as capitals: "hello" gives 072 069 076 076, which is "HELL", and
    // "Rar!" gives 082 065 082 033.
    QString Label;
};

const std::vector<Sample>& Samples()
{
    // The order matters: many tests take Samples()[0] for the ZIP file. Contents with a zero byte
    // need the explicit length, or the string would end at that byte: "MZ\x90\x00\x03\x00" would
    // shrink from 6 bytes to 3.
    static const std::vector<Sample> samples = {
        {"zip", "zip.bin", std::string("PK\x03\x04rest", 8), QStringLiteral("080075003004 Архив ZIP")},
        {"hidden", ".hidden", std::string("MZ\x90\x00\x03\x00", 6), QStringLiteral("077090144003 Программа MS-DOS")},
#ifndef _WIN32  // a name on Windows is UTF-16, so never other bytes than UTF-8
        {"cp1251 name", kCp1251Archive + ".rar", "Rar!\x1A\x07", QStringLiteral("082065082033 Архив RAR")},
#endif
        {"unknown", "plain.txt", "hello", QStringLiteral("072069076076 Неизвестный формат")},
    };
    return samples;
}

// The user's ways to start a check. Return and the keypad's Enter are different keys to Qt, so
// they are tried apart.
enum class Way { Button, Return, KeypadEnter, DoubleClick };

QWidget* Find(const char* name)
{
    // Searches what lies inside the main window, so the window itself is not found by its own
    // name.
    auto* widget = frmMain->findChild<QWidget*>(QLatin1String(name));
    // A missing control aborts the whole run, which is why callers use the result without testing
    // it for null.
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Goes through frmMain anew at each call, so it is to be used after start() has made the forms.
kelvane::platform::FileList* Files() { return frmMain->ui.filMain; }

// Row of a raw name in the file list, or -1.
int RowOf(const std::string& name)
{
    // Compares the stored name, not the text shown: a Windows-1251 name is shown with escapes and
    // would not match its own bytes.
    const EntryListModel* model = Files()->entries();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->entry(row).Name == name)
            return row;
    return -1;
}

// Makes name the selected file, as most checks need. A failure inside returns from this helper
// alone: the test is marked as failed, but its caller runs on.
void Select(const std::string& name)
{
    const int row = RowOf(name);
    QVERIFY2(row >= 0, name.c_str());
    Files()->setCurrentIndex(Files()->entries()->index(row));
    // Being current and being selected are separate things in a Qt list, so this confirms that the
    // list counts the row as chosen.
    QCOMPARE(Files()->itemIndex(), row);
}

// What the main window answered a drag that carries urls and offers actions,
// entered, moved over the window and dropped as Qt hands it over: the action
// taken at each step, Qt::IgnoreAction where it was refused.
struct Answers {
    // The defaults stand for a refusal, so steps that Drag() does not get to read as refused.
    Qt::DropAction Enter = Qt::IgnoreAction, Move = Qt::IgnoreAction, Drop = Qt::IgnoreAction;
};

// Sends the events straight to the window, with no real drag by the window system. By default it
// is a source that offers a copy with no key held.
Answers Drag(const QList<QUrl>& urls, Qt::DropActions offered = Qt::CopyAction,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The events only point to this object, so it has to outlive the three of them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = frmMain->rect().center();
    // An event can carry a proposed action even when nobody accepted it, so acceptance is looked
    // at first. The enter and move events derive from QDropEvent, so one function reads all three.
    const auto taken = [](const QDropEvent& event) {
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    };
    Answers answers;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(frmMain, &enter);
    answers.Enter = taken(enter);
    // A window that refuses the enter gets neither moves nor a drop, so the sequence ends here
    // with Move and Drop left at IgnoreAction.
    if (answers.Enter == Qt::IgnoreAction)
        return answers;
    // Qt hands the enter's answer on to the moves that follow it.
    QDragMoveEvent move(at + QPoint(1, 1), offered, &data, Qt::LeftButton, modifiers);
    move.setDropAction(enter.dropAction());
    move.setAccepted(true);
    QApplication::sendEvent(frmMain, &move);
    answers.Move = taken(move);
    // Unlike the move, this event is not given the earlier answer: the window has to accept again
    // and name its action itself.
    QDropEvent drop(at + QPoint(1, 1), offered, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(frmMain, &drop);
    answers.Drop = taken(drop);
    return answers;
}

// Whether the window took a plain drop of urls.
bool Drop(const QList<QUrl>& urls) { return Drag(urls).Drop != Qt::IgnoreAction; }

// A file URL of raw path bytes as a file manager writes one, every byte but the
// plain ones percent-encoded, so that a name that is not UTF-8 comes whole.
// On Windows the drive's path is written with "/" after a third one
// (file:///C:/...), as the shell writes it.
QUrl FileUrl(const std::string& path, const QByteArray& host = {})
{
#ifdef _WIN32
    const QByteArray written = "/" + QByteArray::fromStdString(path).replace('\\', '/');
    const QByteArray plain = "/:";
#else
    // The raw bytes are taken without any decoding, so a byte such as FF reaches the URL as %FF
    // and comes back unchanged.
    const QByteArray written = QByteArray::fromStdString(path);
    const QByteArray plain = "/";
#endif
    return QUrl::fromEncoded("file://" + host + written.toPercentEncoding(plain), QUrl::StrictMode);
}

// The root of an absolute path: "/", or on Windows its drive's, "C:\".
std::string RootOf(const std::string& path) { return path.substr(0, kelvane::platform::RootLength(path)); }

// The folder tree's rows down to folder: its root and one per step below it.
int Steps(const std::string& folder)
{
    // The root is skipped by its length, as it has a separator of its own. For "/home/user" the
    // rest is "home/user" with one separator, and 1 + 2 gives the three rows "/", "home" and
    // "user". For the root nothing is left, which gives 1. A separator at the end would count as
    // one step too many.
    const auto below = folder.begin() + static_cast<std::ptrdiff_t>(kelvane::platform::RootLength(folder));
    return below == folder.end() ? 1 : static_cast<int>(std::count(below, folder.end(), Separator)) + 2;
}

// How a path reaches the window.
enum class Given { Argument, ArgumentUri, Dropped, DroppedFromLocalhost };

// How the folder tree comes to a folder.
enum class Reach { Start, Argument, SubfolderOpened, ParentOpened, DriveChosen };

// How a label looks, and how a plain label of the same size and font looks
// with shown as its text.
QImage Drawn(QLabel* label) { return label->grab().toImage(); }

QImage PlainLine(QLabel* like, const QString& shown)
{
    // Given the same parent, so it inherits the same font, palette and background. Otherwise the
    // pictures could differ in more than the text.
    QLabel plain(like->parentWidget());
    plain.setTextFormat(Qt::PlainText);
    plain.setText(shown);
    plain.setGeometry(like->geometry());
    plain.show();
    // Taken while the label exists: it is destroyed on return and so leaves the window it was put
    // into.
    const QImage image = plain.grab().toImage();
    return image;
}

// The result line as it must show: whole, or cut where a "…" ends it.
QString Shown(const QLabel* label, bool cut)
{
    const QString text = label->text();
    if (!cut)
        return text;
    // Cuts with the label's own font and inner width, so the expected text follows the font in use
    // and no fixed length is written down.
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width());
    // Without its "…" the cut text must be a beginning of the whole one. This stops the run when a
    // line expected to be cut does fit, as the comparison of pictures would then prove nothing
    // about cutting.
    if (!shown.endsWith(u'…') || !text.startsWith(shown.chopped(1)))
        qFatal("not a cut line: %s", qPrintable(shown));
    return shown;
}

// Set in a copy of this program started from an installed layout: the entries
// its base must have, and whether "Базы не найдены" must come up.
constexpr const char* kChildCount = "KELVANE_INSTALLED_CHILD_COUNT";
// Read only by a copy that main() has already recognised by kChildCount, so it does not choose the
// mode itself.
constexpr const char* kChildMissing = "KELVANE_INSTALLED_CHILD_MISSING";

}  // namespace

// Lets these types stand in test data columns, which pass through QVariant. The macro has to be
// outside any namespace and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Given)
Q_DECLARE_METATYPE(Reach)
Q_DECLARE_METATYPE(QAccessible::Role)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test, so the application's settings are in place for all windows
    // made later.
    void initTestCase() { InitApplication(); }
    // QtTest runs init() before each data row and cleanup() after it, even when the row failed, so
    // rows share neither files nor windows.
    void init();
    void cleanup();

    void startsInCurrentFolderWithNothingSelected();
    void controlsStandWhereTheWindowPutsThem_data();
    void controlsStandWhereTheWindowPutsThem();
    void tabOrder();
    void readsToAssistiveTools_data();
    void readsToAssistiveTools();
    void picturesComeFromResources();

    void check_data();
    void check();
    void noSelectionBeepsAndKeepsLabel_data();
    void noSelectionBeepsAndKeepsLabel();
    void otherKeysDoNotCheck();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void firstArrowSelectsAnEnd_data();
    void firstArrowSelectsAnEnd();
    void resultNeverWidensTheWindow_data();
    void resultNeverWidensTheWindow();
    void resultCanBeSelectedAndCopied();
    void resultIsCopiedFromTheFileList();
    void deletedFileShowsErrorAndKeepsChecking();
    void waitCursorWhileChecking_data();
    void waitCursorWhileChecking();
    void missingBaseIsReportedBeforeTheWindow();
    void unreadableBaseIsReportedAndStartGoesOn();

    void listsEveryEntryThatIsNotAFolder_data();
    void listsEveryEntryThatIsNotAFolder();
    void sortsByNameIgnoringCase_data();
    void sortsByNameIgnoringCase();
    void openingAFolderShowsItsFiles_data();
    void openingAFolderShowsItsFiles();
    void currentFolderStaysInView_data();
    void currentFolderStaysInView();
    void folderThatFailsToOpen_data();
    void folderThatFailsToOpen();
    void f5ReadsTheFoldersAgain_data();
    void f5ReadsTheFoldersAgain();
    void driveBox_data();
    void driveBox();
    void closingTheMainWindowEndsTheProgram_data();
    void closingTheMainWindowEndsTheProgram();

    void openGivenPath_data();
    void openGivenPath();
    void dropIsTakenAsACopyOrALink_data();
    void dropIsTakenAsACopyOrALink();
    void dropRefusesAllButOneLocalFile_data();
    void dropRefusesAllButOneLocalFile();
    void installedBaseWhereTheCurrentFolderHasNone_data();
    void installedBaseWhereTheCurrentFolderHasNone();

    void focusShowsOnTheSelectedRow_data();
    void focusShowsOnTheSelectedRow();
    void resultIsAnnounced_data();
    void resultIsAnnounced();
    void folderItemsSayTheirPlace_data();
    void folderItemsSayTheirPlace();
    void resultSaysWhichFile_data();
    void resultSaysWhichFile();
    void upGoesToTheParent_data();
    void upGoesToTheParent();
    void resultLineMenu_data();
    void resultLineMenu();

    void joinPath_data();
    void joinPath();

private:
    // Not a slot, so QtTest does not take it for a test. Tests call it themselves, once their
    // files are as start-up should find them.
    void start();

    // Declared ahead of forms_, so that if both are still there at destruction the windows go
    // first.
    std::unique_ptr<WorkFolder> work_;
    // Empty until start(), so that a test can change the folder before anything is loaded from it.
    std::optional<ProgramForms> forms_;
};

void TestMainWindow::init()
{
    // The files are laid out before any form exists, because start-up reads Types.dat and lists
    // the current folder. What a test adds or removes before start() is seen by the program as its
    // starting state; what it changes later is a change behind the program's back.
    work_ = std::make_unique<WorkFolder>();
    WriteFile(*work_ / "Types.dat", kBase);
    for (const Sample& sample : Samples())
        WriteFile(*work_ / sample.Name, sample.Content);
}

void TestMainWindow::cleanup()
{
    // The windows go first, while the folder they show still exists.
    forms_.reset();
    work_.reset();
}

void TestMainWindow::start()
{
    // Making the forms is the program's start-up: the base is loaded here, and a box about it
    // comes up before show() is reached. A test that expects one must have its ModalWatcher ready
    // before calling start().
    forms_.emplace();
    frmMain->show();
    // Positions, mouse clicks and grabbed pictures mean something only once the window is really
    // on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

void TestMainWindow::startsInCurrentFolderWithNothingSelected()
{
    start();
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Kelvane"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("1.1.0.0"));
    QCOMPARE(QApplication::organizationName(), QStringLiteral("Dravelle"));
    QCOMPARE(frmMain->windowTitle(), QStringLiteral("Kelvane"));
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("Kelvane"));
    // The folder is not passed in anywhere: the lists take it from the process's current folder.
    QCOMPARE(frmMain->ui.dirMain->folder(), work_->path());
    QCOMPARE(Files()->folder(), work_->path());
    QCOMPARE(Files()->itemIndex(), -1);
    // The one beyond the samples is Types.dat, which is listed like any other file.
    QCOMPARE(Files()->entries()->rowCount(), static_cast<int>(Samples().size()) + 1);
    // One for each line of kBase: the CR LF in it makes no extra entry, and the Windows-1251 line
    // is not dropped.
    QCOMPARE(kelvane::TypeBase.Count(), 4);
}

// A width or height of 0 stands for "to the edge of the client area".
void TestMainWindow::controlsStandWhereTheWindowPutsThem_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("handCursor");
    QTest::newRow("ControlBar1") << QRect(0, 0, 0, 49) << false;
    QTest::newRow("btnCheck") << QRect(11, 2, 75, 22) << true;
    QTest::newRow("btnAbout") << QRect(99, 2, 94, 22) << true;
    QTest::newRow("btnShowBase") << QRect(206, 2, 91, 22) << true;
    QTest::newRow("btnExit") << QRect(310, 2, 83, 22) << true;
    QTest::newRow("drvMain") << QRect(11, 28, 145, 19) << true;
    // The numbers depend on each other: the bar is 49 high, the line below it starts at 49 and is
    // 13 high, so both lists start at 62. The folder list is 377 wide, which is where the file
    // list begins. Changing one means changing its neighbours.
    QTest::newRow("lblFormat") << QRect(0, 49, 0, 13) << false;
    QTest::newRow("dirMain") << QRect(0, 62, 377, 0) << false;
    QTest::newRow("filMain") << QRect(377, 62, 0, 0) << false;
}

void TestMainWindow::controlsStandWhereTheWindowPutsThem()
{
    QFETCH(QRect, geometry);
    QFETCH(bool, handCursor);
    start();
    // The frame's size includes the borders and the title bar, while size() below is the client
    // area, which depends on the window manager. Hence the controls that reach the edge have no
    // fixed size in the table.
    QCOMPARE(frmMain->frameGeometry(), QRect(197, 174, 870, 640));
    const QWidget* control = Find(QTest::currentDataTag());
    const QSize client = frmMain->size();
    // QRect's right edge is its last pixel: in a client area 800 wide it is 799, so a control that
    // starts at 377 gets a width of 423.
    if (geometry.width() == 0)
        geometry.setRight(client.width() - 1);
    if (geometry.height() == 0)
        geometry.setBottom(client.height() - 1);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->cursor().shape() == Qt::PointingHandCursor, handCursor);
    // The family asked for, not the one found: this holds on a machine that has no such font and
    // draws with another.
    QCOMPARE(control->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(control->font().pointSize(), 8);
}

void TestMainWindow::tabOrder()
{
    start();
    // Not the order from left to right: btnExit stands to the right of btnShowBase but is reached
    // before it.
    const QStringList expected = {"btnCheck", "btnAbout", "btnExit", "btnShowBase", "drvMain", "dirMain", "filMain"};
    QStringList order;
    QWidget* widget = Find("btnCheck");
    // The focus chain is a ring, so the walk ends when it is back at its start. It also passes
    // widgets that Tab skips, which the condition leaves out; an unexpected one that takes Tab
    // would appear in the list and fail the comparison.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(frmMain))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != Find("btnCheck"));
    QCOMPARE(order, expected);
}

void TestMainWindow::readsToAssistiveTools_data()
{
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    // A frame, as AT-SPI names a window, titled; not a filler.
    QTest::newRow("frmMain") << QAccessible::Window << QStringLiteral("Kelvane");
    QTest::newRow("drvMain") << QAccessible::ComboBox << QStringLiteral("Диск");
    QTest::newRow("dirMain") << QAccessible::List << QStringLiteral("Папки");
    QTest::newRow("filMain") << QAccessible::List << QStringLiteral("Файлы");
    // The result line is named by the whole of itself, cut or not.
    QTest::newRow("lblFormat") << QAccessible::StaticText << QStringLiteral("Kelvane");
    QTest::newRow("btnShowBase") << QAccessible::Button << QStringLiteral("База...");
    // A tool bar, not a frame: screen readers take a frame for a window.
    QTest::newRow("ControlBar1") << QAccessible::ToolBar << QStringLiteral("Панель инструментов");
}

void TestMainWindow::readsToAssistiveTools()
{
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    start();
    const QByteArray tag = QTest::currentDataTag();
    // The window is not among its own children, so Find() would abort on its name.
    QWidget* widget = tag == "frmMain" ? frmMain : Find(tag.constData());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // The drive box's value is the drive it shows; its list, its child.
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        // Reached for the drive box alone, as the other rows' widgets are no combo boxes.
        QCOMPARE(accessible->text(QAccessible::Value), box->currentText());
        QCOMPARE(accessible->childCount(), 1);
        QCOMPARE(accessible->child(0)->object(), box->view());
    }
}

void TestMainWindow::picturesComeFromResources()
{
    start();
    QVERIFY(!QApplication::windowIcon().pixmap(32).isNull());
    const QIcon exit = frmMain->ui.btnExit->icon();
    const QImage disabled = QIcon(QStringLiteral(":/exit-disabled.svg")).pixmap(16).toImage();
    QVERIFY(!disabled.isNull());
    // Without a picture of its own for the disabled state, QIcon would derive a greyed one from
    // the normal picture. Being equal to the resource shows that the separate file is in use.
    QCOMPARE(exit.pixmap(16, QIcon::Disabled).toImage(), disabled);
    // Guards the comparison above, which would also hold if the disabled picture were used for
    // both states.
    QVERIFY(exit.pixmap(16, QIcon::Normal).toImage() != disabled);
}

void TestMainWindow::check_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<std::string>("name");
    QTest::addColumn<QString>("label");
    // Each way is combined with each sample: 4 by 4 gives 16 rows, or 12 on Windows, where one
    // sample is left out.
    const std::pair<const char*, Way> ways[] = {{"button", Way::Button},
                                                {"Return", Way::Return},
                                                {"keypad Enter", Way::KeypadEnter},
                                                {"double click", Way::DoubleClick}};
    for (const auto& [wayTag, way] : ways)
        for (const Sample& sample : Samples())
            QTest::addRow("%s, %s", wayTag, sample.Tag) << way << sample.Name << sample.Label;
}

void TestMainWindow::check()
{
    QFETCH(Way, way);
    QFETCH(std::string, name);
    QFETCH(QString, label);
    start();
    // The file is selected beforehand for the double click too, so the four ways start from the
    // same state.
    Select(name);
    // Has to exist before the input is sent: a modal box would hold up the click or key press
    // until something closed it.
    ModalWatcher watcher;
    switch (way) {
    case Way::Button: QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton); break;
    case Way::Return: QTest::keyClick(Files(), Qt::Key_Return); break;
    case Way::KeypadEnter: QTest::keyClick(Files(), Qt::Key_Enter, Qt::KeypadModifier); break;
    case Way::DoubleClick:
        // A list gets its mouse events through its viewport, and visualRect() is in the viewport's
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseDClick(Files()->viewport(), Qt::LeftButton, {},
                           Files()->visualRect(Files()->entries()->index(RowOf(name))).center());
        break;
    }
    QCOMPARE(frmMain->ui.lblFormat->text(), label);
    QCOMPARE(watcher.boxes.size(), 0);
    // The check leaves the selection alone, so the user can go on from the same file.
    QCOMPARE(Files()->fileName(), name);
}

void TestMainWindow::noSelectionBeepsAndKeepsLabel_data()
{
    QTest::addColumn<int>("way");  // 0: never selected, 1: current but not selected, 2: cleared
    QTest::newRow("never selected") << 0;
    QTest::newRow("current row not selected") << 1;
    QTest::newRow("selection cleared") << 2;
}

void TestMainWindow::noSelectionBeepsAndKeepsLabel()
{
    QFETCH(int, way);
    start();
    const QModelIndex first = Files()->entries()->index(0);
    // NoUpdate makes the row current without selecting it. A check that went by the current row
    // would take this file.
    if (way == 1)
        Files()->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    if (way == 2) {
        Files()->setCurrentIndex(first);
        // Clears the selection but leaves the current row where it is, so this state is reached by
        // another road than way 1.
        Files()->clearSelection();
    }
    const BeepCounter beeps;
    ModalWatcher watcher;
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    QCOMPARE(beeps.count(), 1);
    // The label still has its starting text, not "Проверка...", so the check was given up before
    // it began.
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("Kelvane"));
    QCOMPARE(watcher.boxes.size(), 0);
}

void TestMainWindow::otherKeysDoNotCheck()
{
    start();
    // With a file selected, a check started by mistake would change the label; with none it would
    // beep. Both are watched below.
    Select("zip.bin");
    const BeepCounter beeps;
    QTest::keyClick(Files(), Qt::Key_Down);
    QTest::keyClick(Files(), Qt::Key_Space);
    QTest::keyClick(Files(), Qt::Key_A);
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("Kelvane"));
    QCOMPARE(beeps.count(), 0);
}

void TestMainWindow::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const std::pair<const char*, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys[] = {
        {"Return", {Qt::Key_Return, Qt::NoModifier}}, {"keypad Enter", {Qt::Key_Enter, Qt::KeypadModifier}}};
    // Four buttons by two keys give eight rows.
    for (const char* button : {"btnCheck", "btnAbout", "btnShowBase", "btnExit"})
        for (const auto& [keyTag, key] : keys)
            QTest::addRow("%s, %s", button, keyTag) << key.first << key.second;
}

// Each button's own effect: the check, the about window, the listing, the end.
void TestMainWindow::enterPressesTheFocusedButton()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    const QByteArray tag = QTest::currentDataTag();
    // The part of the row's name before the comma is the button's object name: "btnAbout, Return"
    // gives "btnAbout". Renaming a row therefore breaks the lookup.
    const QString button = QString::fromLatin1(tag.left(tag.indexOf(',')));
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    // Gives btnCheck something to check, so that its effect shows in the label.
    Select("zip.bin");
    QWidget* focused = Find(qPrintable(button));
    focused->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), focused);
    bool aboutShown = false;
    // The about window is modal and would keep the key press from returning. It is noted and
    // closed from inside its own event loop.
    ModalWatcher watcher([&aboutShown](QWidget* modal) {
        aboutShown = modal == frmAbout;
        modal->close();
    });
    QTest::keyClick(focused, key, modifiers);
    QCOMPARE(frmMain->ui.lblFormat->text(), button == "btnCheck" ? Samples()[0].Label : QStringLiteral("Kelvane"));
    QCOMPARE(aboutShown, button == "btnAbout");
    // The listing comes up without holding its caller, so it is still open here and needs no
    // watcher to close it.
    QCOMPARE(frmListBase->isVisible(), button == "btnShowBase");
    QCOMPARE(frmMain->isVisible(), button != "btnExit");
    QCOMPARE(watcher.boxes.size(), 0);
}

void TestMainWindow::firstArrowSelectsAnEnd_data()
{
    QTest::addColumn<bool>("tabbedIn");  // else the focus frame is put on a middle row by hand
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("toLast");
    QTest::newRow("Down after tabbing in") << true << Qt::Key_Down << false;
    QTest::newRow("Up after tabbing in") << true << Qt::Key_Up << true;
    QTest::newRow("Down with the frame on a middle row") << false << Qt::Key_Down << false;
    QTest::newRow("Up with the frame on a middle row") << false << Qt::Key_Up << true;
}

void TestMainWindow::firstArrowSelectsAnEnd()
{
    QFETCH(bool, tabbedIn);
    QFETCH(Qt::Key, key);
    QFETCH(bool, toLast);
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    const int last = Files()->entries()->rowCount() - 1;
    // Row 1 has to be a middle row, neither the first nor the last, or the rows with the frame on
    // it would not test what they say.
    QVERIFY(last >= 2);
    if (tabbedIn) {
        Files()->setFocus(Qt::TabFocusReason);
        // Tabbing into the list gives it a current row, though nothing is selected yet. An
        // ordinary arrow key would move on from that row.
        QVERIFY(Files()->currentIndex().isValid());
    } else {
        Files()->setFocus(Qt::OtherFocusReason);
        // From current row 1, Qt's own handling would take Down to row 2 and Up to row 0. The
        // expected rows are the other way about, 0 and the last, so the two behaviours can't be
        // mistaken for each other.
        Files()->selectionModel()->setCurrentIndex(Files()->entries()->index(1), QItemSelectionModel::NoUpdate);
    }
    QCOMPARE(Files()->itemIndex(), -1);
    QTest::keyClick(Files(), key);
    QCOMPARE(Files()->itemIndex(), toLast ? last : 0);
    // From there on the arrows move as the list moves them.
    QTest::keyClick(Files(), key);
    // With five files, Up goes from 4 to 3 and Down from 0 to 1.
    QCOMPARE(Files()->itemIndex(), toLast ? last - 1 : 1);
}

void TestMainWindow::resultNeverWidensTheWindow_data()
{
    QTest::addColumn<std::string>("name");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("size");
    // The sizes are those of the files' contents: "hello" has 5 bytes, the ZIP sample 8 and the
    // IFF file 12.
    QTest::newRow("short result") << std::string("plain.txt") << false << QStringLiteral("5 байт");
    QTest::newRow("ZIP") << std::string("zip.bin") << false << QStringLiteral("8 байт");
    QTest::newRow("IFF, wider than the window") << std::string("sound.iff") << true << QStringLiteral("12 байт");
}

// The line is cut at the window's edge; the whole of it stays the label's text,
// the name assistive tools read, and the tooltip when it is cut, above the file
// the line is for, which the tooltip names whether the line is cut or not.
void TestMainWindow::resultNeverWidensTheWindow()
{
    QFETCH(std::string, name);
    QFETCH(bool, cut);
    QFETCH(QString, size);
    // The literal is split after \x10 because a hex escape takes in every hex digit that follows,
    // and the "A" of "AIFF" is one. The length, 4 + 4 + 4 = 12, is given because of the zero
    // bytes.
    WriteFile(*work_ / "sound.iff", std::string("FORM\0\0\0\x10"
                                                "AIFF",
                                                12));
    start();
    // Taken before the check, to show below that neither the frame nor the smallest allowed size
    // grew with the text.
    const QRect frame = frmMain->frameGeometry();
    const QSize minimum = frmMain->minimumSize();
    Select(name);
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    QApplication::processEvents();
    QLabel* label = frmMain->ui.lblFormat;
    const QString text = label->text();
    // The code's 12 digits and the space make 13, so a longer text has a description after them.
    QVERIFY(text.size() > 13);
    if (cut)
        QCOMPARE(text, QStringLiteral("070079082077 ") + QString::fromStdString(kLongDescription));
    QCOMPARE(frmMain->frameGeometry(), frame);
    QCOMPARE(frmMain->minimumSize(), minimum);
    QCOMPARE(label->geometry(), QRect(0, 49, frmMain->width(), 13));
    // Confirms the row's premise with the font in use: the text is wider than the label just where
    // the row says it is cut.
    QCOMPARE(label->fontMetrics().horizontalAdvance(text) > label->width(), cut);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), text);

    QToolTip::hideText();
    // Sent by hand, so the tooltip comes at once and not after the mouse has rested for a while.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &help);
    const QString file = QString::fromStdString(*work_ / name) + QStringLiteral(", ") + size;
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), cut ? text + u'\n' + file : file);
    QToolTip::hideText();
    // Compares pixels, since text() returns the whole line whether or not it is drawn cut.
    QCOMPARE(Drawn(label), PlainLine(label, Shown(label, cut)));

    // A narrower window cuts a line that fitted before.
    frmMain->resize(400, frmMain->height());
    QApplication::processEvents();
    QApplication::sendEvent(label, &help);
    // Worked out here and not put in the table, because whether a line still fits at this width
    // depends on the font.
    const bool cutNow = label->fontMetrics().horizontalAdvance(text) > label->width();
    QCOMPARE(QToolTip::text(), cutNow ? text + u'\n' + file : file);
    QToolTip::hideText();
    QCOMPARE(Drawn(label), PlainLine(label, Shown(label, cutNow)));
}

void TestMainWindow::resultIsCopiedFromTheFileList()
{
    // The same bytes as in resultNeverWidensTheWindow, for a line known to be drawn cut there.
    WriteFile(*work_ / "sound.iff", std::string("FORM\0\0\0\x10"
                                                "AIFF",
                                                12));
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    Select("sound.iff");
    Files()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Files(), Qt::Key_Return);
    const QString line = QStringLiteral("070079082077 ") + QString::fromStdString(kLongDescription);
    QCOMPARE(frmMain->ui.lblFormat->text(), line);
    QApplication::clipboard()->clear();
    QTest::keyClick(Files(), Qt::Key_C, Qt::ControlModifier);
    // A Qt item view by itself copies the current item's text on Ctrl+C, which would be the file's
    // name. The result line has to come instead, and whole, although the window shows it cut.
    QCOMPARE(QApplication::clipboard()->text(), line);
    QCOMPARE(Files()->fileName(), std::string("sound.iff"));
    // The line is copied without the keyboard user having to leave the list.
    QCOMPARE(QApplication::focusWidget(), Files());
}

void TestMainWindow::resultCanBeSelectedAndCopied()
{
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    Select("zip.bin");
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    QLabel* label = frmMain->ui.lblFormat;
    QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    // Clicked, not tabbed to: the tab chain stays as it is.
    QCOMPARE(label->focusPolicy(), Qt::ClickFocus);
    QApplication::clipboard()->clear();
    // A click two pixels from the left edge puts the text cursor before the first character, so
    // Shift+End then selects the whole line.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, label->height() / 2));
    QCOMPARE(QApplication::focusWidget(), label);
    QTest::keyClick(label, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), Samples()[0].Label);
}

void TestMainWindow::deletedFileShowsErrorAndKeepsChecking()
{
    start();
    Select("zip.bin");
    // Removed after it was selected, so the list still names a file that the disk no longer has.
    std::filesystem::remove(*work_ / "zip.bin");
    ModalWatcher watcher;
    // Run inside the box, while it is up.
    bool listedUnderTheBox = false;
    // Queued before the click, this runs when an event loop next turns, which is the error box's
    // own. It shows the list as the user sees it behind the box.
    QTimer::singleShot(0, [&listedUnderTheBox] { listedUnderTheBox = RowOf("zip.bin") >= 0; });
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].Title, QStringLiteral("Kelvane"));
    QCOMPARE(watcher.boxes[0].Text, QStringLiteral("File not found."));
    QCOMPARE(watcher.boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("Проверка..."));
    QVERIFY2(listedUnderTheBox, "the file leaves the list after the box, not before");
    QVERIFY2(RowOf("zip.bin") < 0, "a file that is gone leaves the list");
    // Types.dat is still counted, so with one sample gone the number of rows equals that of the
    // samples.
    QCOMPARE(Files()->entries()->rowCount(), static_cast<int>(Samples().size()));

    // The error leaves the program usable: the next file is checked as usual, and the watcher's
    // count stays at one box.
    Select("plain.txt");
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("072069076076 Неизвестный формат"));
    QCOMPARE(watcher.boxes.size(), 1);
}

namespace {

// What the program showed each time its wait cursor came up or went.
struct WaitSeen {
    // The value the watch was called with: true as the cursor comes up, false as it goes.
    bool Up;
    Qt::CursorShape Cursor;  // Qt::ArrowCursor for none
    QString Label;
};
// At namespace scope because RecordWait is a plain function with no place for a list of its own.
// It lasts from row to row, so the test clears it first.
QList<WaitSeen> waitsSeen;

void RecordWait(bool up)
{
    // Null when no override cursor is set, which is recorded as the arrow.
    const QCursor* cursor = QApplication::overrideCursor();
    waitsSeen << WaitSeen{up, cursor ? cursor->shape() : Qt::ArrowCursor, frmMain->ui.lblFormat->text()};
}

}  // namespace

// The check shows the wait cursor while it reads the file, after "Проверка..."
// and before the result, and never over the error box.
void TestMainWindow::waitCursorWhileChecking_data()
{
    QTest::addColumn<std::string>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("box");
    QTest::newRow("a file checked") << std::string("zip.bin") << Samples()[0].Label << false;
    QTest::newRow("a file gone") << std::string("gone.bin") << QStringLiteral("Проверка...") << true;
}

void TestMainWindow::waitCursorWhileChecking()
{
    QFETCH(std::string, name);
    QFETCH(QString, label);
    QFETCH(bool, box);
    // Written for both rows, though only one selects it, so the row that checks zip.bin runs
    // through the same steps.
    WriteFile(*work_ / "gone.bin", "x");
    start();
    Select(name);
    std::filesystem::remove(*work_ / "gone.bin");
    waitsSeen.clear();
    // The earlier watch is kept and put back straight after the click, ahead of the first
    // comparison: a comparison that fails returns from the test, and RecordWait would stay in
    // place for the tests that follow.
    const kelvane::platform::WaitWatch previous = kelvane::platform::SetWaitWatch(RecordWait);
    // Empty means that the question was never asked, which the last comparison tells apart from
    // "no cursor".
    std::optional<bool> cursorOverTheBox;
    QTimer::singleShot(0, [&cursorOverTheBox] { cursorOverTheBox = QApplication::overrideCursor() != nullptr; });
    ModalWatcher watcher;
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    kelvane::platform::SetWaitWatch(previous);
    QCOMPARE(watcher.boxes.size(), box ? 1 : 0);
    QCOMPARE(frmMain->ui.lblFormat->text(), label);
    // One call up and one down, also when the file can't be opened.
    QCOMPARE(waitsSeen.size(), 2);
    QVERIFY(waitsSeen[0].Up && !waitsSeen[1].Up);
    for (const WaitSeen& seen : waitsSeen) {
        // Both calls find the cursor in place and the label not yet changed: the watch is told of
        // the end before the cursor is taken away, and the result is written after that.
        QCOMPARE(seen.Cursor, Qt::WaitCursor);
        QCOMPARE(seen.Label, QStringLiteral("Проверка..."));
    }
    QVERIFY(!QApplication::overrideCursor());
    if (box)
        QCOMPARE(cursorOverTheBox, std::optional<bool>(false));
}

void TestMainWindow::missingBaseIsReportedBeforeTheWindow()
{
    std::filesystem::remove(*work_ / "Types.dat");
    // The box comes up while the forms are being made, so the watcher has to be there before
    // start().
    ModalWatcher watcher;
    start();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].Text, QStringLiteral("Базы не найдены"));
    QCOMPARE(watcher.boxes[0].Title, QStringLiteral("Kelvane"));
    QCOMPARE(watcher.boxes[0].Icon, QMessageBox::NoIcon);
    // No window of the program is visible while the box is up.
    QCOMPARE(watcher.boxes[0].VisibleWindows, QStringList());
    // One pixel either way is allowed, as halving an odd width or height rounds.
    const QPoint off = watcher.boxes[0].Frame.center() - watcher.boxes[0].Screen.center();
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, "the box stands centred on the screen");

    Select("zip.bin");
    QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
    // The code comes from the file alone, so it is still right with an empty base; only the
    // description has nothing to match.
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("080075003004 Неизвестный формат"));
    QCOMPARE(watcher.boxes.size(), 1);
}

// /proc/self/mem is a regular file whose first page can't be read: a base that
// exists but fails while loading.
void TestMainWindow::unreadableBaseIsReportedAndStartGoesOn()
{
#ifdef _WIN32
    QSKIP("no /proc");
#else
    // Tries the premise first: where reading that file does not fail with EIO, the test is skipped
    // and not failed.
    if (!kelvane::testing::ReadFailsWith(kelvane::testing::kUnreadableProcFile, EIO))
        QSKIP("reading /proc/self/mem does not fail with EIO here");
    std::filesystem::remove(*work_ / "Types.dat");
    // The link stands under the base's own name, so start-up finds a file that exists and fails
    // only when it uses it.
    std::filesystem::create_symlink(kelvane::testing::kUnreadableProcFile, *work_ / "Types.dat");
    ModalWatcher watcher;
    start();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(watcher.boxes[0].Title, QStringLiteral("Kelvane"));
    // EIO where the page can't be read; EACCES where the sandbox refuses the open.
    const QStringList expected = {QStringLiteral("I/O error 5."), QStringLiteral("File access denied.")};
    QVERIFY2(expected.contains(watcher.boxes[0].Text), qPrintable(watcher.boxes[0].Text));
    QVERIFY(frmMain->isVisible());
    // A base that fails while loading leaves no entries behind.
    QCOMPARE(kelvane::TypeBase.Count(), 0);
#endif
}

void TestMainWindow::listsEveryEntryThatIsNotAFolder_data()
{
    QTest::addColumn<std::string>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("hidden file") << std::string(".hidden") << true;
    QTest::newRow("Windows-1251 name") << kCp1251Archive + ".rar" << true;
    QTest::newRow("link to a file") << std::string("link") << true;
    QTest::newRow("broken link") << std::string("broken") << true;
    QTest::newRow("FIFO") << std::string("fifo") << true;
    QTest::newRow("socket") << std::string("socket") << true;
    QTest::newRow("folder") << std::string("sub") << false;
    QTest::newRow("hidden folder") << std::string(".config") << false;
    QTest::newRow("link to a folder") << std::string("sublink") << false;
}

void TestMainWindow::listsEveryEntryThatIsNotAFolder()
{
#ifdef _WIN32
    QSKIP("links, FIFOs and sockets are Linux's; the Windows names are gui_windows' rows");
#else
    QFETCH(std::string, name);
    QFETCH(bool, listed);
    namespace fs = std::filesystem;
    // Every entry is made for every row, though a row asks about one, so the name is looked for
    // among all the others.
    fs::create_symlink("zip.bin", *work_ / "link");
    fs::create_symlink("missing", *work_ / "broken");
    QCOMPARE(::mkfifo((*work_ / "fifo").c_str(), 0600), 0);
    const auto socket = kelvane::testing::MakeListeningSocket(*work_ / "socket");
    fs::create_directory(*work_ / "sub");
    fs::create_directory(*work_ / ".config");
    fs::create_directory_symlink("sub", *work_ / "sublink");
    start();
    QCOMPARE(RowOf(name) >= 0, listed);
    const QStringList folders = [] {
        QStringList shown;
        // The tree's texts are display names, so the name asked for goes through DisplayName()
        // before it is compared with them.
        for (int row = 0; row < frmMain->ui.dirMain->model()->rowCount(); ++row)
            shown << frmMain->ui.dirMain->model()->index(row, 0).data().toString();
        return shown;
    }();
    // The two lists complement each other: an entry missing from the file list must be in the tree
    // and the other way round, so nothing in the folder is lost to both.
    QCOMPARE(folders.contains(kelvane::platform::DisplayName(name)), !listed);
#endif
}

void TestMainWindow::sortsByNameIgnoringCase_data()
{
    QTest::addColumn<QStringList>("sorted");  // the files are written in another order
    QTest::newRow("a to d") << QStringList({"a", "Ab", "B", "c", "d"});
    // 'Z' folds as every other capital does, so it sorts after '_' (between the
    // capitals and the small letters) and after every other letter; the
    // non-ASCII name is folded by Qt and must agree.
    QTest::newRow("Z") << QStringList({"_x", "apple", "yak", "zebra", "Zeta", "Zürich"});
}

void TestMainWindow::sortsByNameIgnoringCase()
{
    QFETCH(QStringList, sorted);
    const std::string folder = *work_ / "sorted";
    std::filesystem::create_directory(folder);
    // Written from last to first, so that a list left in the order of creation would not pass for
    // a sorted one.
    for (auto name = sorted.crbegin(); name != sorted.crend(); ++name)
        WriteFile(folder + "/" + name->toStdString(), "x");
    start();
    frmMain->ui.dirMain->setFolder(folder);
    QStringList shown;
    for (int row = 0; row < Files()->entries()->rowCount(); ++row)
        shown << Files()->entries()->index(row).data().toString();
    QCOMPARE(shown, sorted);
}

void TestMainWindow::openingAFolderShowsItsFiles_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<bool>("parent");
    QTest::newRow("double click on a subfolder") << false << false;
    QTest::newRow("Enter on a subfolder") << true << false;
    QTest::newRow("double click on the parent") << false << true;
    QTest::newRow("Enter on the parent") << true << true;
}

void TestMainWindow::openingAFolderShowsItsFiles()
{
    QFETCH(bool, byEnter);
    QFETCH(bool, parent);
    // The folder inside "sub" gives the tree a row below the opened folder, which the check of the
    // levels needs.
    std::filesystem::create_directories(*work_ / "sub/deeper");
    WriteFile(*work_ / "sub/inner.bin", "PK\x03\x04");
    start();
    kelvane::platform::FolderList* folders = frmMain->ui.dirMain;
    // The work folder's own parent is a row of the tree as well, since the tree shows the whole
    // path down from the root.
    const std::string target = parent ? std::filesystem::path(work_->path()).parent_path().string() : *work_ / "sub";
    int row = -1;
    for (int i = 0; i < folders->model()->rowCount(); ++i)
        if (folders->itemFolder(i) == target)
            row = i;
    QVERIFY(row >= 0);
    const QModelIndex index = folders->model()->index(row, 0);
    folders->setCurrentIndex(index);
    if (byEnter)
        QTest::keyClick(folders, Qt::Key_Return);
    else
        QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, folders->visualRect(index).center());
    QCOMPARE(folders->folder(), target);
    QCOMPARE(Files()->folder(), target);
    // inner.bin lies in "sub" alone, so its being listed shows which folder's files were read.
    QCOMPARE(RowOf("inner.bin") >= 0, !parent);
    // A selection does not carry over to another folder's files.
    QCOMPARE(Files()->itemIndex(), -1);

    // The tree: "/" and each step down to the folder one further in, then the
    // folder's subfolders one further than the folder.
    const int steps = Steps(target);
    QVERIFY(folders->model()->rowCount() > steps);
    for (int i = 0; i < folders->model()->rowCount(); ++i) {
        const int level = folders->model()->index(i, 0).data(EntryListModel::LevelRole).toInt();
        // Rows on the path go one level in at each step, and the subfolders after them share one
        // level. For "/tmp/w/sub" there are 4 steps: rows 0 to 3 have the levels 0 to 3, and
        // "deeper" in row 4, like any row after it, has level 4.
        QCOMPARE(level, std::min(i, steps));
    }
    QCOMPARE(folders->itemFolder(steps - 1), target);
}

void TestMainWindow::currentFolderStaysInView_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::newRow("started in it") << Reach::Start;
    QTest::newRow("given as an argument") << Reach::Argument;
    QTest::newRow("opened from its parent") << Reach::SubfolderOpened;
    QTest::newRow("opened from a subfolder") << Reach::ParentOpened;
    QTest::newRow("a drive chosen from it") << Reach::DriveChosen;
}

// A folder 34 levels deep, far more than the tree shows: the current row stands
// whole in view, above the horizontal scroll bar, with its icon and name in
// view sideways and a subfolder of it below it.
void TestMainWindow::currentFolderStaysInView()
{
    QFETCH(Reach, reach);
    namespace fs = std::filesystem;
    std::string deep = work_->path();
    // Fills up to level 34 whatever the depth of the work folder: "/tmp/w" has 3 rows and so
    // stands at level 2, and level3 to level34 are added. The parentheses matter: adding the
    // separator, a character, straight to the literal would move a pointer and not join text.
    for (int level = Steps(deep) - 1; level < 34; ++level)
        deep += Separator + ("level" + std::to_string(level + 1));
    for (const char* sub : {"/sub1", "/sub2", "/sub3/deeper"})
        fs::create_directories(kelvane::platform::NativePath(deep + sub));
    std::string target = deep;
    if (reach == Reach::Start) {
        // The program will start in the deep folder, so a base has to be there too, or the box
        // about a missing one would come up.
        WriteFile(deep + "/Types.dat", kBase);
        fs::current_path(kelvane::platform::NativePath(deep));
    }
    start();
    kelvane::platform::FolderList* folders = frmMain->ui.dirMain;
    // Opens a folder as a user does, by its row in the tree. If it isn't listed, the failure ends
    // this function only.
    const auto open = [folders](const std::string& folder) {
        for (int row = 0; row < folders->model()->rowCount(); ++row) {
            if (folders->itemFolder(row) == folder) {
                folders->setCurrentIndex(folders->model()->index(row, 0));
                QTest::keyClick(folders, Qt::Key_Return);
                return;
            }
        }
        QFAIL(folder.c_str());
    };
    switch (reach) {
    case Reach::Start: break;
    case Reach::Argument: frmMain->openPath(deep); break;
    case Reach::SubfolderOpened:
        // setFolder() brings the tree to a neighbour of the deep folder, from which open() then
        // makes the step under test.
        folders->setFolder(fs::path(deep).parent_path().string());
        open(deep);
        break;
    case Reach::ParentOpened:
        folders->setFolder(deep + "/sub3/deeper");
        open(deep);
        break;
    case Reach::DriveChosen: {
        const std::string drive = deep.substr(0, kelvane::platform::RootLength(deep));
        const int root = frmMain->ui.drvMain->findData(QByteArray::fromStdString(drive));
        // The volumes listed depend on the machine, so a root that is not among them skips the
        // row.
        if (root < 0)
            QSKIP("/ is not a listed volume here");
        folders->setFolder(deep);
        frmMain->ui.drvMain->setCurrentIndex(root);
        // QComboBox sends activated for a user's choice, not for setCurrentIndex(), so the test
        // sends it itself.
        emit frmMain->ui.drvMain->activated(root);
        target = drive;
        break;
    }
    }
    QApplication::processEvents();
    QCOMPARE(folders->folder(), target);
    const int steps = Steps(target);
    // The path takes the first rows, so the current folder is the last of them and its first
    // subfolder is the next row.
    const QModelIndex current = folders->model()->index(steps - 1, 0);
    QCOMPARE(folders->currentIndex(), current);
    const QRect view = folders->viewport()->rect();
    const QRect row = folders->visualRect(current);
    QVERIFY2(row.top() >= view.top() && row.bottom() <= view.bottom(), "the current row stands whole in view");
    const QRect below = folders->visualRect(folders->model()->index(steps, 0));
    QVERIFY2(below.top() >= view.top() && below.bottom() <= view.bottom(), "a subfolder shows below it");
    // The row is drawn 10 pixels further in for each level, so at level 34 the icon starts 340
    // pixels from the row's left edge, in a list 377 wide. For the name to be in view the list has
    // to be scrolled sideways, which makes row.left() negative.
    const int name = row.left() + 10 * (steps - 1);
    const int end =
        name + folders->iconSize().width() + folders->fontMetrics().horizontalAdvance(current.data().toString());
    QVERIFY2(name >= view.left() && end <= view.right(), "its icon and name stand in view sideways");
}

void TestMainWindow::folderThatFailsToOpen_data()
{
    QTest::addColumn<int>("fault");  // 0: deleted, 1: a file in its place, 2: no descriptor left
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("dropped");
    // The third column tells whether the folder leaves the tree: it does when it no longer exists
    // as a folder, and stays when it merely could not be opened this time.
    QTest::newRow("deleted after it was listed") << 0 << QStringLiteral("File not found.") << true;
    QTest::newRow("a file put in its place") << 1 << QStringLiteral("File not found.") << true;
    // Root reads a folder of mode 000, and no descriptor left fails for anyone.
    QTest::newRow("no descriptor left to open it") << 2 << QStringLiteral("Too many open files.") << false;
}

// The tree and its selection stay on the folder that was current, the file list
// on its files; a folder that is no more leaves the tree.
void TestMainWindow::folderThatFailsToOpen()
{
    QFETCH(int, fault);
    QFETCH(QString, box);
    QFETCH(bool, dropped);
#ifdef _WIN32
    if (fault == 2)
        QSKIP("Windows has no limit of open files to lower");
#endif
    namespace fs = std::filesystem;
    fs::create_directory(*work_ / "sub");
    fs::create_directory(*work_ / "other");
    start();
    kelvane::platform::FolderList* folders = frmMain->ui.dirMain;
    const auto rowOf = [folders](const std::string& folder) { return RowOfFolder(folders, folder); };
    const int row = rowOf(*work_ / "sub");
    QVERIFY(row >= 0);
    // Counted before the fault, so that the end can show that one row went and no more.
    const int rows = folders->model()->rowCount();
    if (fault == 0)
        fs::remove(*work_ / "sub");
    if (fault == 1) {
        fs::remove(*work_ / "sub");
        WriteFile(*work_ / "sub", "x");
    }
#ifndef _WIN32
    // The limit as it was, to be put back: it holds for the whole process and so for the tests
    // that follow.
    struct rlimit limit {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
#endif
    ModalWatcher watcher;
    const QModelIndex index = folders->model()->index(row, 0);
    // A single click moves the highlight without opening the folder. The fault is in place by now,
    // and the tree still shows the row.
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, folders->visualRect(index).center());
    QCOMPARE(folders->currentIndex(), index);
#ifndef _WIN32
    if (fault == 2) {
        // The lowest free descriptor is the next one opened: the limit there.
        const int next = ::dup(0);
        QVERIFY(next > 0);
        ::close(next);
        struct rlimit low = limit;
        // A new descriptor has to be below the limit. If 12 is the lowest free one, 0 to 11 are
        // taken, and a limit of 12 leaves none to give out. Only the soft limit is lowered, so the
        // process may raise it again.
        low.rlim_cur = static_cast<rlim_t>(next);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        // Given back while the box is up.
        QTimer::singleShot(0, [limit] { ::setrlimit(RLIMIT_NOFILE, &limit); });
    }
#endif
    QTest::keyClick(folders, Qt::Key_Return);
#ifndef _WIN32
    ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].Text, box);
    QCOMPARE(folders->folder(), work_->path());
    QCOMPARE(Files()->folder(), work_->path());
    QVERIFY(RowOf("zip.bin") >= 0);
    // The highlight was on the folder that failed; after the error it is back on the current one,
    // which is also the sole selection.
    QCOMPARE(folders->itemFolder(folders->currentIndex().row()), work_->path());
    QCOMPARE(folders->selectionModel()->selectedIndexes(), QModelIndexList{folders->currentIndex()});
    QCOMPARE(rowOf(*work_ / "sub") < 0, dropped);
    QCOMPARE(folders->model()->rowCount(), dropped ? rows - 1 : rows);
    // A neighbour is still listed, so what left the tree was the missing folder and not the whole
    // branch.
    QVERIFY(rowOf(*work_ / "other") >= 0);
}

void TestMainWindow::f5ReadsTheFoldersAgain_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("from");  // the control F5 is pressed in
    QTest::newRow("files come and go, the selected one stays") << 0 << QStringLiteral("filMain");
    QTest::newRow("the selected file gone") << 1 << QStringLiteral("filMain");
    QTest::newRow("subfolders come and go, the highlighted one stays") << 2 << QStringLiteral("dirMain");
    QTest::newRow("the current folder gone") << 3 << QStringLiteral("btnCheck");
}

void TestMainWindow::f5ReadsTheFoldersAgain()
{
    QFETCH(int, change);
    QFETCH(QString, from);
    namespace fs = std::filesystem;
    // Made for each row; "current" has a folder inside, so it has to be removed with everything in
    // it.
    for (const char* sub : {"old", "kept", "current/inner"})
        fs::create_directories(*work_ / sub);
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    kelvane::platform::FolderList* folders = frmMain->ui.dirMain;
    const auto rowOf = [folders](const std::string& folder) { return RowOfFolder(folders, folder); };
    // These changes come after start(), so the window learns of them only by reading the folders
    // again.
    switch (change) {
    case 0:
        Select("zip.bin");
        WriteFile(*work_ / "new.bin", "x");
        fs::remove(*work_ / "plain.txt");
        break;
    case 1:
        Select("plain.txt");
        fs::remove(*work_ / "plain.txt");
        break;
    case 2:
        folders->setCurrentIndex(folders->model()->index(rowOf(*work_ / "kept"), 0));
        fs::remove(*work_ / "old");
        fs::create_directory(*work_ / "new");
        break;
    case 3:
        // The lists stand in the folder that is then removed, so F5 finds the current folder
        // itself gone.
        folders->setFolder(*work_ / "current");
        fs::remove_all(*work_ / "current");
        break;
    }
    QWidget* focused = Find(qPrintable(from));
    focused->setFocus(Qt::TabFocusReason);
    ModalWatcher watcher;
    QTest::keyClick(focused, Qt::Key_F5);
    QCOMPARE(watcher.boxes.size(), 0);
    // In the last case this is the parent the lists climbed to; in the others the folder never
    // changed.
    QCOMPARE(folders->folder(), work_->path());
    QCOMPARE(Files()->folder(), work_->path());
    QCOMPARE(RowOf("new.bin") >= 0, change == 0);
    // plain.txt is removed in the first two cases only, so the others are let through.
    QVERIFY(RowOf("plain.txt") < 0 || change >= 2);
    // Reading the list again keeps the selection by name. It is empty when the selected file is
    // gone and in the cases where nothing was selected.
    QCOMPARE(Files()->fileName(), std::string(change == 0 ? "zip.bin" : ""));
    QCOMPARE(rowOf(*work_ / "new") >= 0, change == 2);
    QCOMPARE(rowOf(*work_ / "old") >= 0, change != 2);
    QCOMPARE(rowOf(*work_ / "current") >= 0, change != 3);
    // A highlight on a folder that still exists is kept, though rows around it came and went;
    // otherwise it is on the current folder.
    const std::string highlighted = change == 2 ? *work_ / "kept" : work_->path();
    QCOMPARE(folders->itemFolder(folders->currentIndex().row()), highlighted);
    const kelvane::platform::DriveBox* drives = frmMain->ui.drvMain;
    QVERIFY(drives->count() > 0);
    // rfind() with position 0 can match only at the start, so this asks whether the path begins
    // with the shown volume's root.
    QVERIFY(work_->path().rfind(drives->root(drives->currentIndex()), 0) == 0);
}

void TestMainWindow::driveBox_data()
{
    QTest::addColumn<bool>("choose");  // else the folder list moves onto a volume
    QTest::newRow("choosing / moves the lists there") << true;
    QTest::newRow("a folder on a volume mounted below / shows that volume") << false;
}

void TestMainWindow::driveBox()
{
#ifdef _WIN32
    QSKIP("Windows has drive letters, not volumes mounted below /: gui_windows' rows");
#else
    QFETCH(bool, choose);
    start();
    kelvane::platform::DriveBox* drives = frmMain->ui.drvMain;
    QVERIFY(drives->count() > 0);
    const std::string shown = drives->root(drives->currentIndex());
    QVERIFY2(work_->path().rfind(shown, 0) == 0, shown.c_str());

    if (choose) {
        const int root = drives->findData(QByteArray("/"));
        if (root < 0)
            QSKIP("/ is not a listed volume here");
        // Setting the index is not a user's choice for QComboBox, so the signal is sent by hand to
        // make the lists move.
        drives->setCurrentIndex(root);
        emit drives->activated(root);
        QCOMPARE(frmMain->ui.dirMain->folder(), std::string("/"));
        QCOMPARE(Files()->folder(), std::string("/"));
        return;
    }
    // / holds every volume too; the box names the one mounted deepest.
    int volume = -1;
    // Takes the first volume other than "/" that this user may list and enter, since a closed one
    // would end in an error box.
    for (int i = 0; i < drives->count() && volume < 0; ++i)
        if (drives->root(i) != "/" && ::access(drives->root(i).c_str(), R_OK | X_OK) == 0)
            volume = i;
    if (volume < 0)
        QSKIP("no readable volume is mounted below / here");
    const std::string root = drives->root(volume);
    frmMain->ui.dirMain->setFolder(root);
    QCOMPARE(drives->root(drives->currentIndex()), root);
#endif
}

void TestMainWindow::closingTheMainWindowEndsTheProgram_data()
{
    QTest::addColumn<bool>("listingOpenFirst");
    QTest::newRow("by the exit button") << false;
    QTest::newRow("by the window manager, once the listing is closed") << true;
}

// While the listing is open the main window is disabled and refuses to close;
// the program ends only once the listing is closed and the main window is.
void TestMainWindow::closingTheMainWindowEndsTheProgram()
{
    QFETCH(bool, listingOpenFirst);
    start();
    bool refused = false;
    // Runs once exec() below has started, so the windows are closed from inside the program's main
    // loop, as they are in use.
    QTimer::singleShot(0, frmMain, [listingOpenFirst, &refused] {
        if (listingOpenFirst) {
            QTest::mouseClick(frmMain->ui.btnShowBase, Qt::LeftButton);
            // Refused means all three together: close() said no, and both windows are still there.
            refused = !frmMain->close() && frmMain->isVisible() && frmListBase->isVisible();
            QTest::mouseClick(frmListBase->ui.cmdOK, Qt::LeftButton);
            frmMain->close();
        } else {
            QTest::mouseClick(frmMain->ui.btnExit, Qt::LeftButton);
        }
    });
    // exec() returns when the program ends, so a main window that closed without ending it would
    // leave the test waiting here.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!frmMain->isVisible());
    QCOMPARE(refused, listingOpenFirst);
}

void TestMainWindow::openGivenPath_data()
{
    QTest::addColumn<Given>("way");
    QTest::addColumn<std::string>("given");   // relative to the work folder
    QTest::addColumn<std::string>("folder");  // shown afterwards, relative to it
    QTest::addColumn<std::string>("selected");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("box");  // empty: none
    // A path that is opened successfully is also checked, so the label has the result without any
    // further input.
    const QString zip = Samples()[0].Label;
    const QString untouched = QStringLiteral("Kelvane");
    const QString notFound = QStringLiteral("File not found.");
    struct Row {
        const char* tag;
        std::string given, folder, selected;
        QString label, box;
    };
    // The rows with index 0, 3 and 5 are used again below, so a new one is best put at the end.
    const Row rows[] = {
        {"file here", "zip.bin", "", "zip.bin", zip, {}},
        {"file in another folder", "sub/inner.bin", "sub", "inner.bin", zip, {}},
        {"file by a path with dots", "sub/../sub/./inner.bin", "sub", "inner.bin", zip, {}},
        {"name not UTF-8", "sub/bad\xFF.bin", "sub", "bad\xFF.bin", zip, {}},
        {"name starting with a dash", "-x", "", "-x", zip, {}},
        {"folder", "sub", "sub", "", untouched, {}},
        {"link to a folder", "sublink", "sublink", "", untouched, {}},
        // Listed, and checked as any file is: the check's own error box.
        {"broken link", "broken", "", "broken", QStringLiteral("Проверка..."), notFound},
        {"missing file", "missing.bin", "", "", untouched, notFound},
        {"missing folder on the way", "none/inner.bin", "", "", untouched, notFound},
        {"file taken for a folder", "zip.bin/inner.bin", "", "", untouched, notFound},
    };
    // Eleven rows for each of two ways make 22; one drop from localhost and two arguments as URIs
    // bring them to 25.
    for (const bool dropped : {false, true})
        for (const Row& row : rows)
            QTest::addRow("%s, %s", dropped ? "dropped" : "argument", row.tag)
                << (dropped ? Given::Dropped : Given::Argument) << row.given << row.folder << row.selected << row.label
                << row.box;
    // The host a URL may name for this machine.
    const Row& here = rows[0];
    QTest::addRow("dropped from localhost, %s", here.tag)
        << Given::DroppedFromLocalhost << here.given << here.folder << here.selected << here.label << here.box;
    // As a launcher passes a file, read as the program reads its arguments.
    for (const Row& row : {rows[3], rows[5]})
        QTest::addRow("argument as a file URI, %s", row.tag)
            << Given::ArgumentUri << row.given << row.folder << row.selected << row.label << row.box;
}

void TestMainWindow::openGivenPath()
{
    QFETCH(Given, way);
    QFETCH(std::string, given);
    QFETCH(std::string, folder);
    QFETCH(std::string, selected);
    QFETCH(QString, label);
    QFETCH(QString, box);
    namespace fs = std::filesystem;
    fs::create_directory(*work_ / "sub");
    WriteFile(*work_ / "sub/inner.bin", "PK\x03\x04");
    WriteFile(*work_ / "-x", "PK\x03\x04");
#ifdef _WIN32
    const QByteArray tag = QTest::currentDataTag();
    if (tag.contains("not UTF-8") || tag.contains("link"))
        QSKIP("a name on Windows is UTF-16, and a link needs a right Windows gives few");
#else
    WriteFile(*work_ / "sub/bad\xFF.bin", "PK\x03\x04");
    fs::create_directory_symlink("sub", *work_ / "sublink");
    fs::create_symlink("nowhere", *work_ / "broken");
#endif
    start();
    ModalWatcher watcher;
    switch (way) {
    // A relative path is taken from the current folder, here the work folder, while the drops
    // below bring absolute ones.
    case Given::Argument: frmMain->openPath(given); break;
    case Given::ArgumentUri: {
        // argv only points into these bytes, so they have to stay alive until the path has been
        // read.
        const QByteArray uri = FileUrl(*work_ / given).toEncoded();
        const char* argv[] = {"kelvane", uri.constData()};
        const CommandLine line = ReadCommandLine(2, argv);
        QCOMPARE(line.Asks, CommandLine::Request::Run);
        QVERIFY(line.Path);
        frmMain->openPath(*line.Path);
        break;
    }
    // A drop is accepted even when the path does not exist: the window takes the address first,
    // and the error box comes when it opens it.
    case Given::Dropped: QVERIFY(Drop({FileUrl(*work_ / given)})); break;
    case Given::DroppedFromLocalhost: QVERIFY(Drop({FileUrl(*work_ / given, "localhost")})); break;
    }
    // The folder is expected by its plain path, without the dots it was given with, while a link
    // to a folder keeps its own name and is not replaced by its target.
    const std::string shown = folder.empty() ? work_->path() : *work_ / folder;
    QCOMPARE(frmMain->ui.dirMain->folder(), shown);
    QCOMPARE(Files()->folder(), shown);
    QCOMPARE(Files()->fileName(), selected);
    QCOMPARE(frmMain->ui.lblFormat->text(), label);
    QCOMPARE(watcher.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(watcher.boxes[0].Text, box);
        QCOMPARE(watcher.boxes[0].Icon, QMessageBox::Critical);
        // Here the main window is up behind the box, unlike the boxes at start-up.
        QVERIFY(watcher.boxes[0].VisibleWindows.contains(QStringLiteral("frmMain")));
    }
}

void TestMainWindow::dropIsTakenAsACopyOrALink_data()
{
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Qt::DropAction>("taken");
    // A source that offers all three leaves the choice to the window, which takes the copy.
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("copy, move or link") << all << Qt::KeyboardModifiers() << Qt::CopyAction;
    // Shift asks a source for a move.
    QTest::newRow("copy, move or link, a move proposed")
        << all << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::CopyAction;
    // Without a copy on offer the link is next, as it leaves the source's file alone too.
    QTest::newRow("move or link") << (Qt::MoveAction | Qt::LinkAction) << Qt::KeyboardModifiers() << Qt::LinkAction;
    QTest::newRow("link") << Qt::DropActions(Qt::LinkAction) << Qt::KeyboardModifiers() << Qt::LinkAction;
    // Nothing is left to choose but the move, so the drag is refused.
    QTest::newRow("move only") << Qt::DropActions(Qt::MoveAction) << Qt::KeyboardModifiers() << Qt::IgnoreAction;
}

// A file the program only reads is never taken as a move, which would let the
// source delete it.
void TestMainWindow::dropIsTakenAsACopyOrALink()
{
    QFETCH(Qt::DropActions, offered);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Qt::DropAction, taken);
    start();
    ModalWatcher watcher;
    const Answers answers = Drag({FileUrl(*work_ / "zip.bin")}, offered, modifiers);
    // The answer has to be the same at each step, since the pointer's shape during the drag tells
    // the user what the drop will do.
    QCOMPARE(answers.Enter, taken);
    QCOMPARE(answers.Move, taken);
    QCOMPARE(answers.Drop, taken);
    // A refused drop starts no check, so the label keeps its starting text.
    QCOMPARE(frmMain->ui.lblFormat->text(), taken == Qt::IgnoreAction ? QStringLiteral("Kelvane") : Samples()[0].Label);
    QCOMPARE(watcher.boxes.size(), 0);
    QVERIFY(std::filesystem::exists(*work_ / "zip.bin"));
}

void TestMainWindow::dropRefusesAllButOneLocalFile_data()
{
    QTest::addColumn<QStringList>("files");   // in the work folder
    QTest::addColumn<QStringList>("others");  // addresses as they are
    QTest::newRow("two files") << QStringList({"zip.bin", "plain.txt"}) << QStringList();
    QTest::newRow("a web address") << QStringList() << QStringList({"https://example.org/zip.bin"});
    QTest::newRow("a file on another host") << QStringList() << QStringList({"file://elsewhere/tmp/zip.bin"});
    QTest::newRow("no address") << QStringList() << QStringList();
}

void TestMainWindow::dropRefusesAllButOneLocalFile()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, others);
    start();
    QList<QUrl> urls;
    // Two files that are each fine on their own, so it is their number that is refused.
    for (const QString& file : files)
        urls << FileUrl(*work_ / file.toStdString());
    for (const QString& other : others)
        urls << QUrl(other);
    ModalWatcher watcher;
    // The refusal is silent: the window stays as it was and no box comes up.
    QVERIFY(!Drop(urls));
    QCOMPARE(frmMain->ui.dirMain->folder(), work_->path());
    QCOMPARE(Files()->itemIndex(), -1);
    QCOMPARE(frmMain->ui.lblFormat->text(), QStringLiteral("Kelvane"));
    QCOMPARE(watcher.boxes.size(), 0);
}

void TestMainWindow::installedBaseWhereTheCurrentFolderHasNone_data()
{
    QTest::addColumn<bool>("installed");  // a base in share/kelvane beside the program's bin/
    QTest::addColumn<bool>("current");    // Types.dat in the folder the program starts in
    QTest::addColumn<int>("count");
    // The three bases differ in size, so the count alone tells which was read: 2 from the
    // installed one, 1 from the current folder, 0 from neither.
    QTest::newRow("installed only") << true << false << 2;
    QTest::newRow("the current folder's first") << true << true << 1;
    QTest::newRow("neither") << false << false << 0;
}

// A copy of this program in an installed layout, started from another folder,
// starts the windows as the program does and checks what base it found.
void TestMainWindow::installedBaseWhereTheCurrentFolderHasNone()
{
#ifdef _WIN32
    QSKIP("on Windows the base stands beside kelvane.exe: the installer's stage starts the installed program");
#else
    QFETCH(bool, installed);
    QFETCH(bool, current);
    QFETCH(int, count);
    namespace fs = std::filesystem;
    const fs::path prefix = *work_ / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/kelvane");
    if (installed)
        WriteFile(prefix / "share/kelvane/Types.dat", "065066067068 A\n065066067069 B\n");
    const fs::path copy = prefix / "bin/kelvane";
    fs::copy_file(QCoreApplication::applicationFilePath().toStdString(), copy);
    // Apart from the installed tree, so that the installed base can't be found through the current
    // folder.
    const fs::path elsewhere = *work_ / "elsewhere";
    fs::create_directory(elsewhere);
    if (current)
        WriteFile(elsewhere / "Types.dat", "065066067068 here\n");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This variable makes main() in the copy run InstalledBaseChild and not this test again, which
    // would start copies without end.
    environment.insert(QString::fromLatin1(kChildCount), QString::number(count));
    environment.insert(QString::fromLatin1(kChildMissing), count == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QString::fromStdString(elsewhere.string()));
    child.start(QString::fromStdString(copy.string()), {});
    QVERIFY(child.waitForFinished(60000));
    // Collected so that a failure in the copy can be read in this test's own message.
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    // The copy returns its number of failed checks, so 0 means that they all passed.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
#endif
}

// A list's current row, drawn, and the colour of selected text in the list.
QImage DrawnRow(QListView* list, int row)
{
    return list->viewport()->grab(list->visualRect(list->model()->index(row, 0))).toImage();
}

int PixelsOf(const QImage& image, QColor colour)
{
    // Exact matches only: pixels blended at the edges of letters do not count.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

void TestMainWindow::focusShowsOnTheSelectedRow_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("folder list, on the current folder") << QStringLiteral("dirMain");
    QTest::newRow("file list, on the selected file") << QStringLiteral("filMain");
}

// With the focus, the selected row has a frame of selected text's colour along
// its edge; without, it is drawn as the style draws a selection. Other rows
// are drawn alike either way.
void TestMainWindow::focusShowsOnTheSelectedRow()
{
    QFETCH(QString, list);
    std::filesystem::create_directory(*work_ / "sub");
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    auto* view = static_cast<QListView*>(Find(qPrintable(list)));
    // The folder list starts with its current folder selected, while the file list starts with no
    // selection.
    if (view == Files())
        Select("zip.bin");
    const int row = view->currentIndex().row();
    QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
    const int other = row == 0 ? 1 : 0;
    // Read from the active colours, since the window is active when the frame is drawn.
    const QColor selectedText = view->palette().color(QPalette::Active, QPalette::HighlightedText);

    // The same row stays selected while another control has the focus, so the two pictures differ
    // by the focus alone.
    frmMain->ui.btnCheck->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage without = DrawnRow(view, row);
    const QImage otherWithout = DrawnRow(view, other);
    view->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QVERIFY(view->hasFocus());
    const QImage with = DrawnRow(view, row);
    QVERIFY(with != without);
    QCOMPARE(DrawnRow(view, other), otherWithout);
    // The frame: a dotted line along the top, inside the row.
    const int framed = PixelsOf(with.copy(0, 1, with.width(), 1), selectedText) -
                       PixelsOf(without.copy(0, 1, without.width(), 1), selectedText);
    // A dotted line has gaps, so a quarter of the width is asked for and not all of it: more than
    // 94 pixels in a row 376 wide.
    QVERIFY2(framed > with.width() / 4, "a frame along the row's top");
}

void TestMainWindow::resultIsAnnounced_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("button") << Way::Button;
    QTest::newRow("Return") << Way::Return;
    QTest::newRow("double click") << Way::DoubleClick;
}

// Each check, the same file's twice too, brings up a new notification named by
// the line and described by its file, while the focus stays where it was; the
// one before goes. (That Qt tells AT-SPI of it as a screen reader hears it,
// atspi_names.py checks.)
void TestMainWindow::resultIsAnnounced()
{
    QFETCH(Way, way);
    start();
    Select("zip.bin");
    kelvane::platform::ResultLabel* result = frmMain->ui.lblFormat;
    // There is nothing to announce before the first check, so a new window stays silent.
    QVERIFY(!result->announcement());
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    Files()->setFocus(Qt::TabFocusReason);
    const auto check = [way] {
        if (way == Way::Button)
            QTest::mouseClick(frmMain->ui.btnCheck, Qt::LeftButton);
        else if (way == Way::Return)
            QTest::keyClick(Files(), Qt::Key_Return);
        else
            QTest::mouseDClick(Files()->viewport(), Qt::LeftButton, {},
                               Files()->visualRect(Files()->entries()->index(RowOf("zip.bin"))).center());
    };
    check();
    // A QPointer turns null when its object is deleted, which is how the end of the first
    // notification is noticed below.
    const QPointer<QWidget> first = result->announcement();
    QVERIFY(first);
    QWidget* focused = QApplication::focusWidget();
    // The same file gives the same text, which a changed label would not show; a new object is
    // what makes it an event again.
    check();
    QCOMPARE(QApplication::focusWidget(), focused);
    QWidget* note = result->announcement();
    QVERIFY(note && note != first);
    // The earlier notification is deleted, not merely hidden, so repeated checks do not pile them
    // up.
    QVERIFY(!first);
    QVERIFY(note->isVisible());
    // Visible, so that assistive tools are told of it, but with no area to draw in.
    QCOMPARE(note->size(), QSize(0, 0));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(note);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Notification);
    QCOMPARE(accessible->text(QAccessible::Name), Samples()[0].Label);
    QCOMPARE(accessible->text(QAccessible::Description),
             QString::fromStdString(*work_ / "zip.bin") + QStringLiteral(", 8 байт"));
    QCOMPARE(result->text(), Samples()[0].Label);
}

void TestMainWindow::folderItemsSayTheirPlace_data()
{
    QTest::addColumn<std::string>("folder");  // under the work folder
    QTest::newRow("the work folder") << std::string();
    QTest::newRow("a subfolder of it") << std::string("sub");
    QTest::newRow("the root") << std::string("/");
}

// Each item reads its level from the root's 1, and the folders on the path
// down to the current one read as open; the subfolders, one level further, as
// not.
void TestMainWindow::folderItemsSayTheirPlace()
{
    QFETCH(std::string, folder);
    std::filesystem::create_directories(*work_ / "sub/deeper");
    start();
    kelvane::platform::FolderList* folders = frmMain->ui.dirMain;
    // "/" stands for the root of the volume the work folder is on, which on Windows is a drive.
    const std::string target = folder == "/" ? RootOf(work_->path()) : folder.empty() ? work_->path() : *work_ / folder;
    folders->setFolder(target);
    const int steps = Steps(target);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(folders);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    const int rows = folders->model()->rowCount();
    QVERIFY(rows > steps);
    QCOMPARE(list->childCount(), rows);
    for (int row = 0; row < rows; ++row) {
        QAccessibleInterface* item = list->child(row);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        // Spoken levels count from 1, while the model's count from 0. For "/tmp/w" with 3 steps,
        // rows 0 to 2 read as levels 1 to 3 and open, and the subfolders from row 3 on as level 4.
        const QString level = QStringLiteral("уровень %1").arg(std::min(row, steps) + 1);
        QCOMPARE(item->text(QAccessible::Description), row < steps ? level + QStringLiteral(", открыта") : level);
        QCOMPARE(item->text(QAccessible::Name), folders->model()->index(row, 0).data().toString());
    }
}

void TestMainWindow::resultSaysWhichFile_data()
{
    QTest::addColumn<std::string>("content");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("size");
    QTest::newRow("ZIP") << std::string("PK\x03\x04rest", 8) << Samples()[0].Label << QStringLiteral("8 байт");
    // Why an empty file is "Неизвестный формат".
    QTest::newRow("empty file") << std::string() << QStringLiteral("000000000000 Неизвестный формат")
                                << QStringLiteral("пустой файл");
    // Bytes the file does not have count as zero in the code: "A" gives 065 and three times 000.
    QTest::newRow("one byte") << std::string("A") << QStringLiteral("065000000000 Неизвестный формат")
                              << QStringLiteral("1 байт");
    // Russian takes another form after 3 than after 1 or 5, so the word is checked as well as the
    // number.
    QTest::newRow("three bytes") << std::string("ABC") << QStringLiteral("065066067000 Неизвестный формат")
                                 << QStringLiteral("3 байта");
    // 12 to 14 take the form of 5, though they end in 2 to 4.
    QTest::newRow("fourteen bytes") << std::string("A") + std::string(13, ' ')
                                    << QStringLiteral("065000000000 Неизвестный формат") << QStringLiteral("14 байт");
    // 90 is "Z". The thousands are set off by a no-break space, so the number is not split at a
    // line's end.
    QTest::newRow("two thousand bytes") << std::string(2048, 'Z') << QStringLiteral("090090090090 Неизвестный формат")
                                        << QStringLiteral("2\u00A0048 байт");
}

// The label's text stays the line alone; its tooltip and description name the
// file, and keep naming it once the browser has moved on to another folder.
void TestMainWindow::resultSaysWhichFile()
{
    QFETCH(std::string, content);
    QFETCH(QString, label);
    QFETCH(QString, size);
    WriteFile(*work_ / "examined", content);
    std::filesystem::create_directory(*work_ / "empty folder");
    start();
    Select("examined");
    QTest::keyClick(Files(), Qt::Key_Return);
    kelvane::platform::ResultLabel* result = frmMain->ui.lblFormat;
    QCOMPARE(result->text(), label);
    const QString file = QString::fromStdString(*work_ / "examined") + QStringLiteral(", ") + size;
    // Leaves the checked file's folder, so a name put together from the folder shown now would
    // come out wrong.
    frmMain->ui.dirMain->setFolder(*work_ / "empty folder");
    QCOMPARE(Files()->entries()->rowCount(), 0);
    QCOMPARE(result->text(), label);
    QCOMPARE(QAccessible::queryAccessibleInterface(result)->text(QAccessible::Description), file);
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), result->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(result, &help);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), file);
    QToolTip::hideText();
}

void TestMainWindow::upGoesToTheParent_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<std::string>("from");  // under the work folder, or "/"
    QTest::addColumn<std::string>("to");
    // Three controls by two keys, and two rows more: eight in all.
    for (const char* focus : {"dirMain", "filMain", "lblFormat"}) {
        QTest::addRow("Backspace in %s", focus) << QString::fromLatin1(focus) << Qt::Key_Backspace
                                                << Qt::KeyboardModifiers() << std::string("sub") << std::string();
        QTest::addRow("Alt+Up in %s", focus)
            << QString::fromLatin1(focus) << Qt::Key_Up << Qt::KeyboardModifiers(Qt::AltModifier) << std::string("sub")
            << std::string();
    }
    QTest::newRow("Backspace at the root") << QStringLiteral("dirMain") << Qt::Key_Backspace << Qt::KeyboardModifiers()
                                           << std::string("/") << std::string("/");
    // Up alone moves the folder list's highlight, as it did.
    QTest::newRow("Up alone in the folder list") << QStringLiteral("dirMain") << Qt::Key_Up << Qt::KeyboardModifiers()
                                                 << std::string("sub") << std::string("sub");
}

// Up a level wherever the focus is in the window: the tree and the file list
// show the parent, the folder come from listed below it.
void TestMainWindow::upGoesToTheParent()
{
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(std::string, from);
    QFETCH(std::string, to);
    std::filesystem::create_directories(*work_ / "sub/deeper");
    WriteFile(*work_ / "sub/inside.bin", "x");
    // An empty name means the work folder itself, "/" the root of its volume, and anything else a
    // folder inside it.
    const auto path = [this](const std::string& under) {
        return under == "/" ? RootOf(work_->path()) : under.empty() ? work_->path() : *work_ / under;
    };
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    kelvane::platform::FolderList* folders = frmMain->ui.dirMain;
    folders->setFolder(path(from));
    QWidget* focused = Find(qPrintable(focus));
    focused->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), focused);
    ModalWatcher watcher;
    QTest::keyClick(focused, key, modifiers);
    // At the root the parent is the root again, so Backspace changes nothing and raises no box.
    QCOMPARE(folders->folder(), path(to));
    QCOMPARE(Files()->folder(), path(to));
    QCOMPARE(watcher.boxes.size(), 0);
    if (to.empty()) {
        // The folder just left is listed again among its parent's subfolders, so the user can go
        // back into it.
        QVERIFY(RowOfFolder(folders, *work_ / "sub") >= 0);
        QVERIFY(RowOf("zip.bin") >= 0);
    }
}

void TestMainWindow::resultLineMenu_data()
{
    QTest::addColumn<int>("selectedLength");  // 0: nothing selected
    QTest::addColumn<QString>("copied");
    QTest::newRow("nothing selected: the whole line") << 0 << Samples()[0].Label;
    QTest::newRow("the code selected") << 12 << QStringLiteral("080075003004");
}

// A right click on the line gives the listing's text box's menu, word for word
// (Qt's Russian «Копировать» and «Выделить всё»); «Копировать» copies the
// selection, or the whole line where there is none, «Выделить всё» selects it.
void TestMainWindow::resultLineMenu()
{
    QFETCH(int, selectedLength);
    QFETCH(QString, copied);
    start();
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    Select("zip.bin");
    QTest::keyClick(Files(), Qt::Key_Return);
    kelvane::platform::ResultLabel* result = frmMain->ui.lblFormat;
    // The first 12 characters are the code's digits, without the space after them.
    if (selectedLength > 0)
        result->setSelection(0, selectedLength);

    QPlainTextEdit* box = frmListBase->ui.memTypes;
    box->setPlainText(QStringLiteral("Архив ZIP;"));
    box->selectAll();
    // The expected texts come from Qt's own menu for the listing's box, so shortcuts and mnemonics
    // are compared as well. The caller owns the menu.
    const std::unique_ptr<QMenu> boxMenu(box->createStandardContextMenu());
    QStringList expected;
    for (const QAction* action : boxMenu->actions())
        if (!action->isSeparator())
            expected << action->text();
    // Makes sure that the Russian texts are loaded: two menus in English would match each other
    // too.
    QVERIFY2(expected.first().contains(QStringLiteral("Копировать")), qPrintable(expected.join(u'|')));

    QApplication::clipboard()->clear();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), result->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(result, &click);
    QVERIFY(click.isAccepted());
    // The menu is already open and sendEvent() has returned, so it does not hold its caller and
    // can be looked at here.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    QList<QAction*> actions;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) {
            texts << action->text();
            actions << action;
        }
    QCOMPARE(texts, expected);
    // Enabled without a selection too, since there is the whole line to copy then.
    QVERIFY(actions[0]->isEnabled());
    // The entries are picked by place: copying comes first, selecting everything last.
    actions[0]->trigger();
    menu->close();
    QCOMPARE(QApplication::clipboard()->text(), copied);
    QCOMPARE(result->text(), Samples()[0].Label);

    // A new menu, because the first was closed after its copy. The caller owns this one, hence the
    // unique_ptr.
    const std::unique_ptr<QMenu> again(result->createContextMenu());
    again->actions().last()->trigger();
    QCOMPARE(result->selectedText(), Samples()[0].Label);
}

void TestMainWindow::joinPath_data()
{
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("path");
    QTest::newRow("folder") << std::string("/tmp/a") << std::string("/tmp/a/f.bin");
    // The root already ends in a separator, so no second one is put in: "/f.bin", not "//f.bin".
    QTest::newRow("root") << std::string("/") << std::string("/f.bin");
    QTest::newRow("trailing slash") << std::string("/tmp/") << std::string("/tmp/f.bin");
}

void TestMainWindow::joinPath()
{
    QFETCH(std::string, folder);
    QFETCH(std::string, path);
#ifdef _WIN32
    QSKIP("paths with \"\\\" are gui_windows' rows");
#endif
    QCOMPARE(JoinPath(folder, "f.bin"), path);
}

// The copy in an installed layout: the windows started in its current folder,
// and the base they found.
class InstalledBaseChild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitApplication(); }
    void startsWithTheBaseFound()
    {
        // Ready before the forms are made, because the box about a missing base would otherwise
        // keep the copy from going on, with nobody there to close it.
        ModalWatcher watcher;
        const ProgramForms forms;
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        const bool missing = qEnvironmentVariableIntValue(kChildMissing) != 0;
        QCOMPARE(watcher.boxes.size(), missing ? 1 : 0);
        if (missing)
            QCOMPARE(watcher.boxes[0].Text, QStringLiteral("Базы не найдены"));
        // The count comes from the parent through the environment, so this one check serves all
        // three rows.
        QCOMPARE(kelvane::TypeBase.Count(), qEnvironmentVariableIntValue(kChildCount));
    }
};

// Written out and not left to QTEST_MAIN, because the program has two roles: the test itself, and
// the copy that the test starts from an installed layout.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kChildCount)) {
        InstalledBaseChild child;
        // The result is the number of failures, which becomes the exit code that the parent looks
        // at.
        return QTest::qExec(&child);
    }
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"
