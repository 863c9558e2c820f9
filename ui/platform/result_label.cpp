#include "result_label.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QToolTip>

#include "entries.h"

namespace kelvane::platform {

namespace {

// As Qt writes the texts of its own context menus, translated in the same
// place, so that this menu reads as the text boxes' do.
QString MenuText(const char* source, QKeySequence::StandardKey key)
{
    QString text = QCoreApplication::translate("QWidgetTextControl", source);
    if (QGuiApplication::styleHints()->showShortcutsInContextMenus())
        text += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    return text;
}

// "1 байт", "2 байта", "5 байт", "21 байт", "12 байт".
QString Bytes(std::uintmax_t size)
{
    const std::uintmax_t last = size % 10, lastTwo = size % 100;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QLocale(QLocale::Russian).toString(static_cast<qulonglong>(size)) +
           (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
}

}  // namespace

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

void ResultLabel::setFile(const QString& file)
{
    file_ = file;
    setAccessibleDescription(file);
}

// A new notification each time, so that a line equal to the last one is news
// too; the one before goes without being hidden first, so that no reader takes
// its going for news.
void ResultLabel::announce()
{
    delete announcement_;
    announcement_ = new Announcement(this);
    announcement_->setGeometry(0, 0, 0, 0);
    announcement_->setAttribute(Qt::WA_TransparentForMouseEvents);
    announcement_->setAccessibleName(text());
    announcement_->setAccessibleDescription(file_);
    announcement_->show();
}

QMenu* ResultLabel::createContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(MenuText("&Copy", QKeySequence::Copy), this, [this] {
        QGuiApplication::clipboard()->setText(hasSelectedText() ? selectedText() : text());
    });
    menu->addSeparator();
    QAction* all = menu->addAction(MenuText("Select All", QKeySequence::SelectAll), this,
                                   [this] { setSelection(0, static_cast<int>(text().size())); });
    copy->setEnabled(!text().isEmpty());
    all->setEnabled(!text().isEmpty());
    return menu;
}

void ResultLabel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Asked when the tooltip is due, so that a window narrowed or widened since the
// text was set is taken into account.
bool ResultLabel::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QLabel::event(event);
    QString tip = isCut() ? text() : QString();
    if (!file_.isEmpty())
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + file_;
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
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

QString FileAbout(const std::string& path)
{
    const QString shown = DisplayName(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return shown;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return shown;
    return shown + QStringLiteral(", ") + (size == 0 ? QStringLiteral("пустой файл") : Bytes(size));
}

}  // namespace kelvane::platform
