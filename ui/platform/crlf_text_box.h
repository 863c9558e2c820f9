// A multi-line text box whose lines end in CR LF wherever its text leaves the
// program: what is copied or dragged out of it carries CR LF line ends, while
// the text inside stays Qt's, with LF. Plain text only.
#pragma once

#include <QPlainTextEdit>

namespace kelvane::platform {

class CrLfTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace kelvane::platform
