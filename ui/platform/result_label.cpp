#include "result_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace kelvane::platform {

ResultLabel::ResultLabel(QWidget* parent) : QLabel(parent)
{
    // Ignored: the layout takes neither the text's width as the least width of
    // the label nor, through it, of the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
}

bool ResultLabel::isCut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

// Asked when the tooltip is due, so that a window narrowed or widened since the
// text was set is taken into account.
bool ResultLabel::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QLabel::event(event);
    if (isCut())
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    else
        QToolTip::hideText();
    return true;
}

// Drawn as QLabel draws a line of plain text, so that only the cut end differs.
void ResultLabel::paintEvent(QPaintEvent* event)
{
    if (!isCut() || hasFocus()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect();
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                          foregroundRole());
}

}  // namespace kelvane::platform
