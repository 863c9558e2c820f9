// Where a window stands on its screen. A window has a place of its own, its
// position and size; where that place lies wholly inside the available area of
// the screen the window opens on (the screen less the panels and docks the
// window manager keeps free), the window stands exactly there. Where it does
// not, the window is moved, and only if need be shrunk, to lie wholly inside
// that area, frame included.
//
// A window manager frames a window only after it is mapped, so Qt knows the
// frame only from then on: a window is kept inside before its first show, with
// its place as far as it is known without the frame, once more when its frame is
// first known, and at every later show. In between it stands where the user
// moves it.
#pragma once

#include <functional>

#include <QRect>

class QWidget;

namespace kelvane::platform {

// rect moved into area, and first shrunk to area's size where it is larger.
QRect FitInside(const QRect& rect, const QRect& area);

class ScreenPlacement {
public:
    // arrange, when given, puts the window where it wants to stand (a frame
    // size, a centre) each time before the frame is fitted into the area.
    explicit ScreenPlacement(QWidget* window, std::function<void()> arrange = {});

    // From the window's constructor, once it is put at its place, before it is
    // first shown: the place, as far as it is known without the frame.
    void fitBeforeShow();
    // From the window's showEvent and paintEvent, after its base class's. The
    // first paint once the window is framed is the first time where the frame
    // stands is known for certain: where the frame grows around a client that
    // stays put, no move tells of it.
    void shown();
    void painted();

private:
    void keepInside();

    QWidget* window_;
    std::function<void()> arrange_;
    bool framed_ = false;
};

}  // namespace kelvane::platform
