#include "dialogs.h"

#include <exception>
#include <functional>

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>

#include "placement.h"

namespace kelvane::platform {

namespace {

void SystemBeep() { QApplication::beep(); }

BeepSound beepSound = SystemBeep;

// Sized to a short text, a box is too narrow for the window manager to show
// its title whole; room for that is kept below the text.
constexpr int kMinimumWidth = 240;

// A box lies wholly inside the available area of its screen. One without an
// owner stands centred on its screen, frame included, where it fits. Qt places a
// box when it is shown, before the window manager has framed it, and guesses
// the frame, so it is placed again then, at its final size, and once more when
// the frame is there. From then on it stays where the user moves it.
class ScreenBox : public QMessageBox {
public:
    enum class Where { OverOwner, ScreenCentre };

    ScreenBox(Where where, Icon icon, const QString& title, const QString& text, StandardButtons buttons,
              QWidget* owner = nullptr)
        : QMessageBox(icon, title, text, buttons, owner),
          placement_(this, where == Where::ScreenCentre ? std::function<void()>([this] { centre(); })
                                                        : std::function<void()>())
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        placement_.shown();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QMessageBox::paintEvent(event);
        placement_.painted();
    }

private:
    void centre()
    {
        const QRect screen = this->screen()->geometry();
        const QSize outer = frameGeometry().size();
        move(screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2);
    }

    ScreenPlacement placement_;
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
    ScreenBox box(ScreenBox::Where::OverOwner, QMessageBox::Critical, QApplication::applicationName(), message + u'.',
                  QMessageBox::Ok, QApplication::activeWindow());
    ShowBox(box);
}

void ShowMessage(const QString& text)
{
    ScreenBox box(ScreenBox::Where::ScreenCentre, QMessageBox::NoIcon, QApplication::applicationName(), text,
                  QMessageBox::Ok);
    ShowBox(box);
}

namespace {

WaitWatch waitWatch = nullptr;

}  // namespace

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (waitWatch)
        waitWatch(true);
}

WaitCursor::~WaitCursor()
{
    if (waitWatch)
        waitWatch(false);
    QApplication::restoreOverrideCursor();
}

WaitWatch SetWaitWatch(WaitWatch watch)
{
    const WaitWatch previous = waitWatch;
    waitWatch = watch;
    return previous;
}

void Beep() { beepSound(); }

BeepSound SetBeepSound(BeepSound sound)
{
    const BeepSound previous = beepSound;
    beepSound = sound;
    return previous;
}

}  // namespace kelvane::platform
