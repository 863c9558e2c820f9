// The program's boxes, its one sound and its wait cursor. Qt's GUI libraries are
// built without exception support, so no exception may leave an event handler:
// every handler that may throw runs its work through Guarded, which hands a
// failure to ReportException, the one error report of the program.
#pragma once

#include <utility>

#include <QString>

namespace kelvane::platform {

// Shows the exception being handled in the standard error box: error icon, OK,
// titled with the application name, its message followed by a full stop, over
// the active window and inside the screen. Call only from inside a catch block.
void ReportException() noexcept;

// Runs work; an exception it throws ends it and is reported. True when work ran
// to its end.
template <class Work>
bool Guarded(Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        ReportException();
        return false;
    }
}

// A plain message: no icon, one OK button, titled with the application name,
// centred on the screen, frame included, once the window manager has framed
// it, and inside the screen's available area; returns when the user closes it.
void ShowMessage(const QString& text);

// The wait cursor over every window of the program for as long as it lives:
// for work on the user's behalf that may last more than a moment, while the
// program takes no input. Qt sets it at once, before the work starts.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Called with true once the wait cursor is up and with false just before it
// goes, for the tests, which can't look at the program while it works; returns
// the one it replaces (none at first).
using WaitWatch = void (*)(bool up);
WaitWatch SetWaitWatch(WaitWatch watch);

// The default system beep.
void Beep();

// Replaces the sound Beep makes, for the tests, which have no speaker to listen
// to; returns the one it replaces.
using BeepSound = void (*)();
BeepSound SetBeepSound(BeepSound sound);

}  // namespace kelvane::platform
