// The one-line result label. Its text never drives the width of the window it
// stands in: a line longer than the label is cut at the label's edge, where it
// ends in "…", the label keeps the width the window gives it, and the window
// keeps the size the user gave it. The whole line stays the label's text, so
// assistive tools read all of it, it can be selected and copied by mouse and
// keyboard (Ctrl+C), and while it is cut it shows whole in the tooltip. While
// the label has the focus, where the user selects in it, the line is drawn as it
// stands, cut at the edge with no mark, so the selection shows where the text
// is. The label takes the focus by a click, never by Tab, so the window's tab
// chain stays as it is.
//
// A line may say which file it is for (setFile): that text is the label's
// tooltip, below the whole line where the line is cut, and its accessible
// description; the line itself stays as it is. A right click gives the menu
// of the program's other texts, Qt's own «Копировать» and «Выделить всё»:
// «Копировать» copies the selection, or the whole line where nothing is
// selected.
//
// announce() tells screen readers the line as news, whatever has the focus: a
// notification comes up, a child of the label of no size, named by the line
// and described by its file, as Orca reads one.
#pragma once

#include <string>

#include <QLabel>

class QMenu;

namespace kelvane::platform {

class ResultLabel : public QLabel {
    Q_OBJECT
public:
    explicit ResultLabel(QWidget* parent = nullptr);

    // True while the text is wider than the label shows.
    bool isCut() const;

    // Which file the line is for; empty for none.
    void setFile(const QString& file);
    const QString& file() const { return file_; }

    void announce();
    // The notification that announce() showed last; none before.
    QWidget* announcement() const { return announcement_; }

    // The right click's menu, owned by the caller.
    QMenu* createContextMenu();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString file_;
    QWidget* announcement_ = nullptr;
};

// The widget that announce() shows, of a class of its own so that the
// program's accessibility factory reads it as a notification.
class Announcement : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// What setFile says of a file: its path as the lists show names, and its size
// in bytes, "пустой файл" for an empty one; the path alone where the file is no
// regular file or can't be looked at.
QString FileAbout(const std::string& path);

}  // namespace kelvane::platform
