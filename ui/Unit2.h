// The about window, frmAbout: the maker's line and OK. Shown modally, on top of
// every other window, translucent.
#pragma once

#include <QDialog>

#include "ui_Unit2.h"

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal Opacity = 200.0 / 255.0;

    explicit TfrmAbout(QWidget* parent = nullptr);

    Ui::TfrmAbout ui;
};

extern TfrmAbout* frmAbout;
