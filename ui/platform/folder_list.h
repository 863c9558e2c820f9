// The folder list: the path from the root down to the current folder, each step
// indented one further, then the current folder's subfolders. Opening an item
// (double click, Enter) moves there and shows the new folder's files in the
// file list chained to it. After every move the current folder's row stands in
// view, sideways too, with as many of its subfolders below it as fit, and stays
// so as the list is laid out anew, until the user scrolls the list. To
// assistive tools each item says its level and whether it is open (its
// accessible description), as the indentation and the icons show them.
#pragma once

#include <string>

#include <QListView>

#include "entry_list.h"

class QKeyEvent;
class QMouseEvent;

namespace kelvane::platform {

class FileList;

class FolderList : public QListView {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 16;

    explicit FolderList(QWidget* parent = nullptr);

    void setFileList(FileList* files) { files_ = files; }

    // Moves to folder and refills this list and the chained file list.
    // kelvane::IOError when it can't be read; both lists are then left as they were.
    void setFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }

    // Reads the current folder again, and the chained file list with it, each
    // keeping its highlighted row where that still exists. Where the current
    // folder is gone, the nearest folder above it that is still there takes
    // its place. kelvane::IOError when it can't be read; both lists are then
    // left as they were.
    void refresh();

    // Opens the folder above the current one, as opening its item does; at the
    // root, nothing.
    void openParent();

    // The folder an item stands for.
    std::string itemFolder(int row) const;

signals:
    void folderChanged(const std::string& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void updateGeometries() override;

private:
    void openItem(const QModelIndex& index);
    void revealCurrent();

    class Model;
    Model* model_;
    FileList* files_ = nullptr;
    std::string folder_;
    bool keepCurrentInView_ = false;
};

}  // namespace kelvane::platform
