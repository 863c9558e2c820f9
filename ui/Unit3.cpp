#include "Unit3.h"

#include <QStringList>
#include <QStyle>

#include "Unit1.h"
#include "text.h"

TfrmListBase* frmListBase = nullptr;

TfrmListBase::TfrmListBase(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    ui.setupUi(this);
    move(192, 114);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    ui.cmdOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ui.cmdOK, &QPushButton::clicked, this, &TfrmListBase::cmdOKClick);
}

// Each description is decoded on its own: one Windows-1251 entry must not turn
// the UTF-8 ones around it into mojibake.
void TfrmListBase::ShowListing(std::span<const kelvane::cType> entries)
{
    QStringList lines;
    for (const kelvane::cType& entry : entries)
        lines << QString::fromStdString(kelvane::DescriptionToUtf8(entry.Description)) + u';';
    ui.memTypes->setPlainText(lines.join(u'\n'));
    ui.lblCount->setText(QStringLiteral("Всего: ") + QString::number(entries.size()));
}

void TfrmListBase::cmdOKClick()
{
    frmMain->setEnabled(true);
    close();
}

void TfrmListBase::FormClose()
{
    if (frmMain)
        frmMain->setEnabled(true);
}

void TfrmListBase::done(int result)
{
    QDialog::done(result);
    FormClose();
}
