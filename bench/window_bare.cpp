// The least a Qt Widgets program can do to show a window of the main window's
// outer size and place: an empty QWidget, up to its first paint (bench/gui
// times it against the real start). Like the main window it fits its client
// area to the outer size once a window manager's frame is known, so both pay
// for the same resize; with no frame (the offscreen platform) the client area
// is the outer size. With --text it shows one line of text as well, so that
// it also pays for what the first text costs a process (the font database,
// fontconfig's configuration and cache, a font engine): the floor of any
// window with words in it.
//
// Usage: kelvane-window-bare [--text] [--stay] (Qt's own options too)
#include <QApplication>
#include <QLabel>
#include <QMargins>
#include <QWidget>
#include <QWindow>

#include <cstring>

#include "window_shown.h"

namespace {

class BareWindow final : public QWidget {
protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        fit();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        fit();
    }

private:
    void fit()
    {
        const QWindow* window = windowHandle();
        if (fitted_ || window == nullptr || window->frameMargins().isNull())
            return;
        fitted_ = true;
        const QMargins frame = window->frameMargins();
        resize(870 - frame.left() - frame.right(), 640 - frame.top() - frame.bottom());
    }

    bool fitted_ = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    BareWindow window;
    // As the main window is placed: the outer corner at the place, by move().
    window.resize(870, 640);
    window.move(197, 174);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--text") == 0)
            (new QLabel(QStringLiteral("Kelvane"), &window))->move(8, 8);
    const kelvane::bench::ExitWhenShown exit(window, argc, argv);
    window.show();
    return QApplication::exec();
}
