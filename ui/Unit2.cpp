#include "Unit2.h"

#include <QStyle>

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      placement_(this)
{
    ui.setupUi(this);
    move(311, 304);
    placement_.fitBeforeShow();
    setWindowOpacity(Opacity);
    // Closing the main window ends the program even if this one were still up.
    setAttribute(Qt::WA_QuitOnClose, false);
    ui.BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ui.BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placement_.shown();
}

void TfrmAbout::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    placement_.painted();
}
