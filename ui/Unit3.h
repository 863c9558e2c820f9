// The base listing window, frmListBase: every description of the base with the
// count. Shown as an ordinary window, transient for the window that opens it,
// which stays disabled while it is open, so that it behaves as a modal one. It
// knows nothing of that window: however it is closed (OK, the title-bar close
// button, the window manager's close, Escape), it ends with QDialog::finished,
// which its owner connects to. A dialog frame: fixed size, no window icon, no
// default button, so Enter in the text box leaves it open. It stands where it is
// put as long as the screen holds it whole, else inside the screen.
#pragma once

#include <span>

#include <QDialog>

#include "platform/placement.h"
#include "type_base.h"
#include "ui_Unit3.h"

class TfrmListBase : public QDialog {
    Q_OBJECT
public:
    explicit TfrmListBase(QWidget* parent = nullptr);

    // Replaces the text and the count with those of the entries, a line each,
    // every line ended by a line break.
    void ShowListing(std::span<const kelvane::cType> entries);

    // Event handler, bound in the constructor.
    void cmdOKClick();

    Ui::TfrmListBase ui;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    kelvane::platform::ScreenPlacement placement_;
};

extern TfrmListBase* frmListBase;
