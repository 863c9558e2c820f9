#include "crlf_text_box.h"

#include <QMimeData>
#include <QTextDocumentFragment>

namespace kelvane::platform {

// The fragment's plain text ends each block in LF; a selection that ends past
// the last line break carries that break too.
QMimeData* CrLfTextBox::createMimeDataFromSelection() const
{
    QString text = textCursor().selection().toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

}  // namespace kelvane::platform
