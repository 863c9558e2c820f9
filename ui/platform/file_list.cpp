#include "file_list.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kelvane::platform {

FileList::FileList(QWidget* parent) : QListView(parent), model_(new EntryListModel(this))
{
    setModel(model_);
    setItemDelegate(new EntryDelegate(ItemHeight, 0, this));
    // One row height for all rows lets the view lay out any number of them at once.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void FileList::setFolder(const std::string& folder)
{
    const std::string normal = NormalFolder(folder);
    model_->setEntries(ReadFolder(normal, EntryKind::Files));
    folder_ = normal;
    scrollToTop();
}

int FileList::itemIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

std::string FileList::fileName() const
{
    const int row = itemIndex();
    return row < 0 ? std::string() : std::string(model_->entry(row).Name);
}

bool FileList::selectName(std::string_view name)
{
    for (int row = 0; row < model_->count(); ++row) {
        if (model_->entry(row).Name == name) {
            setCurrentIndex(model_->index(row));
            scrollTo(currentIndex());
            return true;
        }
    }
    return false;
}

// Tabbing in puts the focus frame on the first row without selecting it, and
// the view would move on from there: the first Down would select the second.
void FileList::keyPressEvent(QKeyEvent* event)
{
    emit keyPress(event);
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        emit copyKey();
        return;
    }
    const int key = event->key();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && plain && itemIndex() < 0 && model_->count() > 0) {
        setCurrentIndex(model_->index(key == Qt::Key_Down ? 0 : model_->count() - 1));
        scrollTo(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit dblClick();
}

}  // namespace kelvane::platform
