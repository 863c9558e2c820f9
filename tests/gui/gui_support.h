// Helpers for driving the program's real windows headless.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include "platform/paths.h"

class QWidget;

namespace kelvane::testing {

// path as the program names files (UTF-8 on Windows).
void WriteFile(const std::string& path, std::string_view bytes);

// A fresh folder that is the process's current folder while this lives. Removed
// through std::filesystem: Qt's own removal skips names that are not UTF-8.
// Its path and the paths made from it have the system's separator.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + platform::Separator + std::string(name); }

private:
    std::string path_;
    std::string previous_;
};

// Watches for modal windows from a timer and answers each one once it is on the
// screen, so a box shown inside a handler does not stall the test. Message boxes are
// recorded and answered with OK; any other modal window goes to the handler,
// which must close it.
class ModalWatcher : public QObject {
public:
    struct Box {
        QString Title;
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QStringList VisibleWindows;  // object names of the other windows on screen
        QRect Frame;                 // the box's frame, where it stands on its screen
        QRect Screen;                // the whole of that screen
    };

    explicit ModalWatcher(std::function<void(QWidget*)> other = {});

    QList<Box> boxes;

private:
    void poll();

    std::function<void(QWidget*)> other_;
    QTimer timer_;
};

// Counts the program's beeps instead of sounding them, for as long as it lives.
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;

    int count() const;
};

}  // namespace kelvane::testing
