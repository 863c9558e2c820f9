#include "Unit1.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QShortcut>
#include <QTranslator>
#include <QWindow>

#include "Unit2.h"
#include "Unit3.h"
#include "base_location.h"
#include "determination.h"
#include "file_access.h"
#include "platform/accessible.h"
#include "platform/dialogs.h"
#include "platform/dropped_file.h"
#include "platform/entries.h"
#include "platform/keys.h"
#include "platform/result_label.h"
#include "text.h"
#include "type_base.h"

namespace fs = std::filesystem;
namespace platform = kelvane::platform;

TfrmMain* frmMain = nullptr;

namespace {

// The current folder's base first, then the places every program looks in.
bool LoadProgramBase()
{
    const std::optional<std::string> path = kelvane::FindBase(kelvane::CurrentFolder::First);
    if (path)
        return kelvane::LoadTypeBase(kelvane::TypeBase, *path);
    kelvane::TypeBase.Clear();
    return false;
}

// Qt's own texts (the context menus of the texts, the standard buttons) in
// Russian, as every other text of the program is, whatever the user's locale.
// Where the catalogue is not installed they stay Qt's English.
void LoadQtTranslation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), placement_(this, [this] { fitOuterSize(); })
{
    ui.setupUi(this);
    move(Left, Top);
    placement_.fitBeforeShow();
    setAcceptDrops(true);

    ui.drvMain->setFolderList(ui.dirMain);
    ui.dirMain->setFileList(ui.filMain);

    connect(ui.btnCheck, &QPushButton::clicked, this, &TfrmMain::btnCheckClick);
    connect(ui.filMain, &platform::FileList::dblClick, this, &TfrmMain::btnCheckClick);
    connect(ui.filMain, &platform::FileList::keyPress, this, &TfrmMain::filMainKeyPress);
    // The result line can't be tabbed to; the file list, where the check starts,
    // copies the whole of it.
    connect(ui.filMain, &platform::FileList::copyKey, this,
            [this] { QGuiApplication::clipboard()->setText(ui.lblFormat->text()); });
    connect(ui.btnAbout, &QPushButton::clicked, this, &TfrmMain::btnAboutClick);
    connect(ui.btnShowBase, &QPushButton::clicked, this, &TfrmMain::btnShowBaseClick);
    connect(ui.btnExit, &QPushButton::clicked, this, &TfrmMain::btnExitClick);
    new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TfrmMain::refresh);
    for (const QKeySequence& up : {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Up)})
        new QShortcut(up, this, ui.dirMain, &platform::FolderList::openParent);

    platform::Guarded([this] { ui.dirMain->setFolder(fs::current_path().string()); });
    FormCreate();
}

void TfrmMain::FormCreate()
{
    platform::Guarded([] {
        if (!LoadProgramBase())
            platform::ShowMessage(QString::fromUtf8(kelvane::BaseNotFound.data(), kelvane::BaseNotFound.size()));
    });
}

// A file that is gone by the time it is checked leaves the list once the error
// box is closed; one still there (a broken link, a file that may not be read)
// stays.
void TfrmMain::btnCheckClick()
{
    int row = -1;
    std::string path;
    const bool checked = platform::Guarded([&] {
        row = ui.filMain->itemIndex();
        if (row < 0) {
            platform::Beep();
            return;
        }
        ui.lblFormat->setText(QStringLiteral("Проверка..."));
        path = JoinPath(ui.filMain->folder(), ui.filMain->fileName());
        ui.lblFormat->setFile(platform::DisplayName(path));
        std::string line;
        {
            const platform::WaitCursor busy;
            line = kelvane::DescriptionToUtf8(kelvane::DetermineType(path, kelvane::TypeBase));
        }
        ui.lblFormat->setText(QString::fromStdString(line));
        ui.lblFormat->setFile(platform::FileAbout(path));
        ui.lblFormat->announce();
    });
    if (!checked && !path.empty() && platform::IsGone(path))
        ui.filMain->entries()->removeEntry(row);
}

// The key goes on to the list afterwards, so Enter is not consumed here.
void TfrmMain::filMainKeyPress(QKeyEvent* Key)
{
    if (platform::IsEnter(Key))
        btnCheckClick();
}

void TfrmMain::btnAboutClick() { frmAbout->exec(); }

// The listing is made transient for this window before it is mapped, so the
// window manager keeps it above; it is no child widget, which this window,
// disabled, would disable too.
void TfrmMain::btnShowBaseClick()
{
    platform::Guarded([this] {
        frmListBase->winId();
        frmListBase->windowHandle()->setTransientParent(windowHandle());
        frmListBase->show();
        setEnabled(false);
        frmListBase->ShowListing(kelvane::ListTypeBase(kelvane::TypeBase));
    });
}

void TfrmMain::btnExitClick() { close(); }

void TfrmMain::refresh()
{
    platform::Guarded([this] {
        ui.dirMain->refresh();
        ui.drvMain->refresh();
    });
}

// Disabled, the window lost the focus of the button that opened the listing; it
// goes back there, where a keyboard user left it.
void TfrmMain::frmListBaseClose()
{
    setEnabled(true);
    ui.btnShowBase->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::openPath(const std::string& path)
{
    platform::Guarded([&] {
        if (kelvane::IsFolder(path)) {
            ui.dirMain->setFolder(path);
            return;
        }
        kelvane::RequireEntry(path);
        const fs::path given(path);
        ui.dirMain->setFolder(given.has_parent_path() ? given.parent_path().string() : std::string("."));
        // Gone between the look and the listing.
        if (!ui.filMain->selectName(given.filename().string()))
            kelvane::ThrowErrno(ENOENT);
        btnCheckClick();
    });
}

// The window manager frames the window only after it is mapped, so the frame's
// size is known from the first move on and the client area is fitted then; with
// no frame the client area is the whole outer size. The screen may then move or
// shrink the window further.
void TfrmMain::fitOuterSize()
{
    const QWindow* window = windowHandle();
    if (outerSizeFitted_ || !window)
        return;
    const QMargins frame = window->frameMargins();
    if (frame.isNull())
        return;
    outerSizeFitted_ = true;
    resize(OuterWidth - frame.left() - frame.right(), OuterHeight - frame.top() - frame.bottom());
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placement_.shown();
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    fitOuterSize();
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    placement_.painted();
}

// A click on this window while the listing is open would bring this window to
// the front; the listing it waits for is brought there instead.
void TfrmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isEnabled() && frmListBase &&
        frmListBase->isVisible()) {
        frmListBase->raise();
        frmListBase->activateWindow();
    }
}

// Disabled, the window takes no close from its title bar or the window manager
// either: the program ends only once the listing is closed.
void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    if (!platform::PressFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

// Each answer to the source names the action taken, whatever it proposes: the
// file is only read, so it is never taken as a move.
std::optional<std::string> TfrmMain::takeDrag(QDropEvent* event)
{
    const Qt::DropAction action = platform::TakenAction(event->possibleActions());
    std::optional<std::string> path;
    if (action != Qt::IgnoreAction)
        path = platform::DroppedPath(event->mimeData());
    if (!path) {
        event->ignore();
        return path;
    }
    event->setDropAction(action);
    event->accept();
    return path;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) { takeDrag(event); }

void TfrmMain::dragMoveEvent(QDragMoveEvent* event) { takeDrag(event); }

void TfrmMain::dropEvent(QDropEvent* event)
{
    if (const std::optional<std::string> path = takeDrag(event))
        openPath(*path);
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

void InitApplication()
{
    LoadQtTranslation();
    platform::InstallWidgetAccessibility();
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    QApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Dravelle"));
    QApplication::setDesktopFileName(QStringLiteral("kelvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kelvane.svg")));
}

ProgramForms::ProgramForms()
{
    main_ = std::make_unique<TfrmMain>();
    frmMain = main_.get();
    about_ = std::make_unique<TfrmAbout>();
    frmAbout = about_.get();
    listBase_ = std::make_unique<TfrmListBase>();
    frmListBase = listBase_.get();
    QObject::connect(listBase_.get(), &QDialog::finished, main_.get(), &TfrmMain::frmListBaseClose);
}

ProgramForms::~ProgramForms()
{
    frmListBase = nullptr;
    frmAbout = nullptr;
    frmMain = nullptr;
}
