#include "placement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kelvane::platform {

namespace {

// The screen a window opens on is the one that holds its frame's top-left
// corner; a frame on no screen is on the window's own.
QRect AvailableArea(const QWidget* window, const QPoint& corner)
{
    const QScreen* screen = QGuiApplication::screenAt(corner);
    if (!screen)
        screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

bool Framed(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle && !handle->frameMargins().isNull();
}

}  // namespace

QRect FitInside(const QRect& rect, const QRect& area)
{
    const QSize size = rect.size().boundedTo(area.size());
    const int left = std::clamp(rect.left(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(rect.top(), area.top(), area.top() + area.height() - size.height());
    return {QPoint(left, top), size};
}

ScreenPlacement::ScreenPlacement(QWidget* window, std::function<void()> arrange)
    : window_(window), arrange_(std::move(arrange))
{
}

void ScreenPlacement::fitBeforeShow() { keepInside(); }

// A window is moved only where X has it mapped or has never seen it: a move of
// a window between its creation and its mapping races with the window manager's
// framing, and the next resize may take the place Qt held for a moment.
void ScreenPlacement::shown()
{
    if (arrange_)
        arrange_();
    if (framed_)
        keepInside();
}

// Where the frame stands is known for certain only once the events of the
// framing are through, so the window is kept inside right after them.
void ScreenPlacement::painted()
{
    if (framed_ || !Framed(window_))
        return;
    framed_ = true;
    if (arrange_)
        arrange_();
    QTimer::singleShot(0, window_, [this] { keepInside(); });
}

void ScreenPlacement::keepInside()
{
    QRect frame = window_->frameGeometry();
    const QRect area = AvailableArea(window_, frame.topLeft());
    if (area.isEmpty())
        return;
    if (const QSize fitted = frame.size().boundedTo(area.size()); fitted != frame.size()) {
        const QSize client = window_->size() - (frame.size() - fitted);
        // A window of fixed size gives up its size only here, where the screen
        // leaves it no other way to be seen whole; any other is shrunk no
        // further than its layout lets it.
        if (window_->minimumSize() == window_->maximumSize())
            window_->setFixedSize(client);
        else
            window_->resize(client);
        frame = window_->frameGeometry();
    }
    if (const QPoint corner = FitInside(frame, area).topLeft(); corner != frame.topLeft())
        window_->move(corner);
}

}  // namespace kelvane::platform
