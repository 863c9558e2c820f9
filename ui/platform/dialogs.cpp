#include "dialogs.h"

#include <exception>

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

namespace kelvane::platform {

namespace {

void SystemBeep() { QApplication::beep(); }

BeepSound beepSound = SystemBeep;

// Sized to a short text, a box is too narrow for the window manager to show
// its title whole; room for that is kept below the text.
constexpr int kMinimumWidth = 240;

// A box without an owner stands centred on its screen, frame included. Qt
// places it when it is shown, before the window manager has framed it, and
// guesses the frame, so it is centred again then, at its final size, and once
// more at its first paint, when the frame is there (with the client kept where
// it stands, the frame grows up and to the sides, and no move tells of it).
// From then on it stays where the user moves it.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        centre();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QMessageBox::paintEvent(event);
        const QWindow* window = windowHandle();
        if (framed_ || !window || window->frameMargins().isNull())
            return;
        framed_ = true;
        centre();
    }

private:
    void centre()
    {
        const QRect screen = this->screen()->geometry();
        const QSize outer = frameGeometry().size();
        move(screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2);
    }

    bool framed_ = false;
};

void ShowBox(QMessageBox& box)
{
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
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message + u'.', QMessageBox::Ok,
                    QApplication::activeWindow());
    ShowBox(box);
}

void ShowMessage(const QString& text)
{
    ScreenCentredBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    ShowBox(box);
}

void Beep() { beepSound(); }

BeepSound SetBeepSound(BeepSound sound)
{
    const BeepSound previous = beepSound;
    beepSound = sound;
    return previous;
}

}  // namespace kelvane::platform
