// The end of a start-up benchmark's run: the process leaves as soon as the
// window given has been painted for the first time, which is when a user sees
// it, so that a timer of the whole process (hyperfine) measures the start up
// to the window shown. It leaves by _Exit, so the time of taking the windows
// down again is not counted. With --stay on the command line the window stays
// open instead, to be looked at.
#pragma once

#include <cstdlib>
#include <cstring>

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace kelvane::bench {

class ExitWhenShown final : public QObject {
public:
    ExitWhenShown(QWidget& window, int argc, char** argv) : QObject(&window)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--stay") == 0)
                return;
        window.installEventFilter(this);
    }

protected:
    // The filter sees the paint before the window does it; the exit is queued
    // behind it and behind the flush of the window's backing store.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace kelvane::bench
