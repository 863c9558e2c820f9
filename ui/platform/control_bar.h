// The main window's band of commands (ControlBar1): a plain frame that reads
// to assistive tools as a tool bar, where Qt would read a frame as a window of
// its own, inside the window, and leave it unnamed.
#pragma once

#include <QFrame>

namespace kelvane::platform {

class ControlBar : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
};

}  // namespace kelvane::platform
