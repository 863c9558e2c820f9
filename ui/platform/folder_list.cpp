#include "folder_list.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "dialogs.h"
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

protected:
    int level(int row) const override { return std::min(row, steps_); }
    QIcon icon(int row) const override { return row < steps_ ? open_ : closed_; }

private:
    QIcon open_, closed_;
    int steps_ = 0;
};

FolderList::FolderList(QWidget* parent)
    : QListView(parent),
      model_(new Model(style()->standardIcon(QStyle::SP_DirOpenIcon),
                       style()->standardIcon(QStyle::SP_DirClosedIcon), this))
{
    setModel(model_);
    setItemDelegate(new EntryDelegate(ItemHeight, kIndent, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize({16, 16});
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
    emit folderChanged(folder_);
}

std::string FolderList::itemFolder(int row) const { return std::string(model_->entry(row).Name); }

void FolderList::openItem(const QModelIndex& index)
{
    if (index.isValid())
        Guarded([&] { setFolder(itemFolder(index.row())); });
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
