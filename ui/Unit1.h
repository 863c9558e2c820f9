// The main window, frmMain: a file browser (drive box, folder list, file list),
// a row of buttons and the one-line result label. Also the start-up of the
// program: its metadata, the creation of its three windows, and the base, read
// from "Types.dat" in the current folder, else from the base installed with the
// program.
//
// While the base listing is open the window is disabled: it takes no input,
// refuses to close, and hands its activation on to the listing. Enter presses a
// focused button, as Space does. Ctrl+C in the file list copies the whole result
// line, which Tab does not reach, as does «Копировать» in the line's own menu;
// F5 reads the drives and folders again; Backspace and Alt+Up go to the folder
// above. The line says in its tooltip which file it is for, and each result is
// announced to screen readers. A check shows the wait cursor while it reads the
// file. A file or folder given to the program, or
// dropped on the window, is opened as the user would open it by hand; a drop is
// taken as a copy, or a link where the source offers no copy, never as a move. The window
// stands at its size and position as long as the screen holds it whole there;
// else it is moved, and only if need be shrunk, to lie inside the screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QWidget>

#include "platform/placement.h"
#include "ui_Unit1.h"

class QKeyEvent;
class TfrmAbout;
class TfrmListBase;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Outer size and position, frame included, where they fit the screen.
    static constexpr int OuterWidth = 870;
    static constexpr int OuterHeight = 640;
    static constexpr int Left = 197;
    static constexpr int Top = 174;

    // Creation runs FormCreate, so the base is loaded, and a missing base
    // reported, before the window is shown.
    explicit TfrmMain(QWidget* parent = nullptr);

    // Event handlers, bound in the constructor (frmListBaseClose by
    // ProgramForms, once the listing exists). None lets an exception out.
    void FormCreate();
    void btnCheckClick();
    void filMainKeyPress(QKeyEvent* Key);
    void btnAboutClick();
    void btnShowBaseClick();
    void btnExitClick();
    void frmListBaseClose();

    // F5: the drive box, the folder tree and the file list read again, each
    // keeping its selection where that still exists.
    void refresh();

    // A path as the user names it (raw bytes, relative to the current folder):
    // a folder, or a link to one, opens in the browser; anything else opens its
    // folder with it selected, and is checked at once. A path that can't be
    // opened gives the error box and leaves the browser where it was.
    void openPath(const std::string& path);

    Ui::TfrmMain ui;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void fitOuterSize();
    std::optional<std::string> takeDrag(QDropEvent* event);

    bool outerSizeFitted_ = false;
    kelvane::platform::ScreenPlacement placement_;
};

// The program-wide windows, alive from start-up to exit.
extern TfrmMain* frmMain;

// The file's path from the folder shown and the selected name: "/" between
// them unless the folder already ends in one (the root).
std::string JoinPath(std::string_view folder, std::string_view name);

// Application name (the title of the program's boxes), version, maker and icon,
// Qt's own texts in Russian, and how the windows read to assistive tools.
void InitApplication();

// Creates frmMain, frmAbout and frmListBase in that order, ties the listing's
// end to the main window, and destroys them with itself.
class ProgramForms {
public:
    ProgramForms();
    ~ProgramForms();
    ProgramForms(const ProgramForms&) = delete;
    ProgramForms& operator=(const ProgramForms&) = delete;

private:
    std::unique_ptr<TfrmMain> main_;
    std::unique_ptr<TfrmAbout> about_;
    std::unique_ptr<TfrmListBase> listBase_;
};
