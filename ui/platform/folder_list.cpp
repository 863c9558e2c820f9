#include "folder_list.h"

#include <algorithm>
#include <filesystem>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include "dialogs.h"
#include "file_access.h"
#include "file_list.h"
#include "keys.h"

namespace kelvane::platform {

namespace {

constexpr int kIndent = 10;

}  // namespace

// Rows 0..steps-1 are the path down to the current folder, the rest its subfolders.
// Every entry's Name is the whole path of the folder it stands for; a row shows
// its last step.
class FolderList::Model : public EntryListModel {
public:
    Model(const QIcon& open, const QIcon& closed, QObject* parent)
        : EntryListModel(parent), open_(open), closed_(closed)
    {
    }

    void setFolders(EntryTable entries, int steps)
    {
        steps_ = steps;
        setEntries(std::move(entries));
    }
    int steps() const { return steps_; }

protected:
    int level(int row) const override { return std::min(row, steps_); }
    QIcon icon(int row) const override { return row < steps_ ? open_ : closed_; }
    // The shape that indentation shows: the level from the root's 1, and the
    // folders that are open, those on the path down to the current one.
    QString description(int row) const override
    {
        const QString level = QStringLiteral("уровень %1").arg(this->level(row) + 1);
        return row < steps_ ? level + QStringLiteral(", открыта") : level;
    }

private:
    QIcon open_, closed_;
    int steps_ = 0;
};

FolderList::FolderList(QWidget* parent)
    : QListView(parent),
      model_(new Model(style()->standardIcon(QStyle::SP_DirOpenIcon), style()->standardIcon(QStyle::SP_DirClosedIcon),
                       this))
{
    setModel(model_);
    setItemDelegate(new EntryDelegate(ItemHeight, kIndent, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize({16, 16});
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { keepCurrentInView_ = false; });
}

void FolderList::setFolder(const std::string& folder)
{
    const std::string normal = NormalFolder(folder);
    const EntryTable subfolders = ReadFolder(normal, EntryKind::Folders);
    if (files_)
        files_->setFolder(normal);

    // "/", then "/home", "/home/user" ... down to the folder itself.
    EntryTable rows;
    rows.add("/");
    const std::string_view path = normal;
    for (std::size_t start = 1; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        rows.add(path.substr(0, end), start);
        start = end + 1;
    }
    const int steps = static_cast<int>(rows.size());
    const std::string prefix = normal.size() > 1 ? normal + "/" : normal;
    std::string sub;
    for (std::size_t i = 0; i < subfolders.size(); ++i) {
        sub.assign(prefix).append(subfolders[i].Name);
        rows.add(sub, prefix.size());
    }

    model_->setFolders(std::move(rows), steps);
    folder_ = normal;
    setCurrentIndex(model_->index(steps - 1));
    keepCurrentInView_ = true;
    revealCurrent();
    emit folderChanged(folder_);
}

// Below the row, as many of its subfolders as fit; the row itself never out of
// view. Sideways, its icon and name, from where its indentation ends.
void FolderList::revealCurrent()
{
    const int steps = model_->steps();
    if (steps == 0)
        return;
    executeDelayedItemsLayout();
    const QModelIndex current = model_->index(steps - 1);
    scrollTo(model_->index(model_->count() - 1), EnsureVisible);
    scrollTo(current, EnsureVisible);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int end = itemDelegate()->sizeHint(option, current).width();
    const int start = kIndent * (steps - 1);
    QScrollBar* bar = horizontalScrollBar();
    const int room = viewport()->width();
    int value = bar->value();
    if (end > value + room)
        value = end - room;
    if (start < value)
        value = start;
    bar->setValue(value);
}

// Laid out anew (shown, resized, a scroll bar come or gone): the current row is
// kept in view until the user scrolls the tree.
void FolderList::updateGeometries()
{
    QListView::updateGeometries();
    if (keepCurrentInView_)
        revealCurrent();
}

void FolderList::refresh()
{
    const QModelIndex current = currentIndex();
    const std::string highlighted = current.isValid() ? itemFolder(current.row()) : std::string();
    const std::string selected = files_ ? files_->fileName() : std::string();
    std::string folder = folder_;
    while (folder != "/" && !IsFolder(folder))
        folder = std::filesystem::path(folder).parent_path().string();
    const bool same = folder == folder_;
    setFolder(folder);
    if (!same)
        return;
    for (int row = 0; row < model_->count(); ++row) {
        if (itemFolder(row) == highlighted) {
            setCurrentIndex(model_->index(row));
            break;
        }
    }
    if (files_ && !selected.empty())
        files_->selectName(selected);
}

std::string FolderList::itemFolder(int row) const { return std::string(model_->entry(row).Name); }

// A folder that can't be opened leaves the list on the folder that was current,
// before the error is shown; a subfolder that is no folder any more (gone,
// or put in its place by something else) leaves the list too.
void FolderList::openItem(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const std::string folder = itemFolder(row);
    Guarded([&] {
        try {
            setFolder(folder);
        } catch (const IOError&) {
            if (row >= model_->steps() && !IsFolder(folder))
                model_->removeEntry(row);
            setCurrentIndex(model_->index(model_->steps() - 1));
            throw;
        }
    });
}

void FolderList::openParent()
{
    const int steps = model_->steps();
    if (steps >= 2)
        openItem(model_->index(steps - 2));
}

void FolderList::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event) && currentIndex().isValid()) {
        openItem(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void FolderList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        openItem(indexAt(event->position().toPoint()));
}

}  // namespace kelvane::platform
