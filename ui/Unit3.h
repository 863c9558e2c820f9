// The base listing window, frmListBase: every description of the base with the
// count. Shown as an ordinary window; the main window stays disabled while it
// is open, so it behaves as a modal one.
#pragma once

#include <span>

#include <QDialog>

#include "type_base.h"
#include "ui_Unit3.h"

class TfrmListBase : public QDialog {
    Q_OBJECT
public:
    explicit TfrmListBase(QWidget* parent = nullptr);

    // Replaces the text and the count with those of the entries, one line each.
    void ShowListing(std::span<const kelvane::cType> entries);

    // Event handlers, bound in the constructor.
    void cmdOKClick();
    void FormClose();

    // Every way of closing ends here: OK, the title-bar close button, the
    // window manager's close and Escape, which rejects without a close event.
    void done(int result) override;

    Ui::TfrmListBase ui;
};

extern TfrmListBase* frmListBase;
