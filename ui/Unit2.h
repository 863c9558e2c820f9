// The about window, frmAbout: the maker's line and OK. Shown modally, on top of
// every other window, translucent; where it is put as long as the screen holds
// it whole, else inside the screen.
#pragma once

#include <QDialog>

#include "platform/placement.h"
#include "ui_Unit2.h"

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal Opacity = 200.0 / 255.0;

    explicit TfrmAbout(QWidget* parent = nullptr);

    Ui::TfrmAbout ui;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    kelvane::platform::ScreenPlacement placement_;
};

extern TfrmAbout* frmAbout;
