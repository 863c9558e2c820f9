#include "Unit3.h"

#include <algorithm>
#include <string_view>

#include <QStringList>
#include <QStyle>

#include "Unit1.h"
#include "platform/dialogs.h"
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
void TfrmListBase::ShowListing(const kelvane::BaseListing& listing)
{
    static constexpr std::string_view kLineBreak = "\r\n";
    QStringList lines;
    const std::string_view text = listing.Text;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(kLineBreak, start), text.size());
        lines << QString::fromStdString(kelvane::DescriptionToUtf8(text.substr(start, end - start)));
        start = end + kLineBreak.size();
    }
    ui.memTypes->setPlainText(lines.join(u'\n'));
    ui.lblCount->setText(QStringLiteral("Всего: ") + QString::number(listing.Count));
}

void TfrmListBase::cmdOKClick()
{
    try {
        frmMain->setEnabled(true);
        close();
    } catch (...) {
        kelvane::platform::ReportException();
    }
}

void TfrmListBase::FormClose()
{
    try {
        if (frmMain)
            frmMain->setEnabled(true);
    } catch (...) {
        kelvane::platform::ReportException();
    }
}

void TfrmListBase::done(int result)
{
    QDialog::done(result);
    FormClose();
}
