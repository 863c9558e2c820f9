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
#pragma once

#include <QLabel>

namespace kelvane::platform {

class ResultLabel : public QLabel {
    Q_OBJECT
public:
    explicit ResultLabel(QWidget* parent = nullptr);

    // True while the text is wider than the label shows.
    bool isCut() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvane::platform
