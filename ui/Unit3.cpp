#include "Unit3.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyle>

#include "platform/keys.h"
#include "text.h"

TfrmListBase* frmListBase = nullptr;

TfrmListBase::TfrmListBase(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      placement_(this)
{
    ui.setupUi(this);
    move(192, 114);
    placement_.fitBeforeShow();
    // A blank icon of its own: with none, Qt hands over the program's, and a
    // window manager lends a transient window its owner's (openbox does).
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    ui.cmdOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui.cmdOK->setAutoDefault(false);
    ui.cmdOK->setDefault(false);
    connect(ui.cmdOK, &QPushButton::clicked, this, &TfrmListBase::cmdOKClick);
}

// Each description is decoded on its own: one Windows-1251 entry must not turn
// the UTF-8 ones around it into mojibake.
void TfrmListBase::ShowListing(std::span<const kelvane::cType> entries)
{
    QString text;
    for (const kelvane::cType& entry : entries)
        text += QString::fromStdString(kelvane::DescriptionToUtf8(entry.Description)) + u';' + u'\n';
    ui.memTypes->setPlainText(text);
    ui.lblCount->setText(QStringLiteral("Всего: ") + QString::number(entries.size()));
}

void TfrmListBase::cmdOKClick() { close(); }

void TfrmListBase::keyPressEvent(QKeyEvent* event)
{
    if (!kelvane::platform::PressFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

void TfrmListBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placement_.shown();
}

void TfrmListBase::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    placement_.painted();
}
