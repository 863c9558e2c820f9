/*
 * Recognises both Enter keys and turns one into a click on a window's focused push button.
 */
#include "keys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace kelvane::platform {

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

bool PressFocusedButton(QWidget* window, QKeyEvent* key)
{
    if (!IsEnter(key))
        return false;
    // Null also when nothing has the focus.
    auto* button = qobject_cast<QPushButton*>(window->focusWidget());
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    key->accept();
    button->click();
    return true;
}

}  // namespace kelvane::platform
