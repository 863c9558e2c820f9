// The keys the windows give a meaning of their own. Qt presses a focused push
// button by Enter only inside a dialog, and there by way of a default button
// that takes Enter from every other control too; these windows have no default
// button, and Enter presses the button that has the focus, as Space does.
#pragma once

class QKeyEvent;
class QWidget;

namespace kelvane::platform {

// Return or keypad Enter.
bool IsEnter(const QKeyEvent* key);

// For a window's keyPressEvent: Enter that comes up from the window's focused
// push button, which does not take it itself, presses that button. True when it
// did, and the key is then used up.
bool PressFocusedButton(QWidget* window, QKeyEvent* key);

}  // namespace kelvane::platform
