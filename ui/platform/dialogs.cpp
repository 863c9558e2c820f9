#include "dialogs.h"

#include <exception>

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>

namespace kelvane::platform {

namespace {

void SystemBeep() { QApplication::beep(); }

BeepSound beepSound = SystemBeep;

// Sized to a short text, a box is too narrow for the window manager to show
// its title whole; room for that is kept below the text.
constexpr int kMinimumWidth = 240;

void ShowBox(QMessageBox::Icon icon, const QString& text, QWidget* parent)
{
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(kMinimumWidth, 0), grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

}  // namespace

void ReportException() noexcept
{
    QString message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    ShowBox(QMessageBox::Critical, message + u'.', QApplication::activeWindow());
}

void ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text, nullptr); }

void Beep() { beepSound(); }

BeepSound SetBeepSound(BeepSound sound)
{
    const BeepSound previous = beepSound;
    beepSound = sound;
    return previous;
}

}  // namespace kelvane::platform
