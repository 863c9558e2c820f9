// The file list: every entry of one folder that is not a folder, single
// selection, sorted by name. It shows the folder as it was when it was read;
// nothing watches it afterwards (the window reads it again on F5). With no row
// selected, the first Down selects the first row and the first Up the last,
// wherever the focus frame stands. It copies nothing itself: Ctrl+C in it is
// handed to its owner (copyKey).
#pragma once

#include <string>
#include <string_view>

#include <QListView>

#include "entry_list.h"

class QKeyEvent;
class QMouseEvent;

namespace kelvane::platform {

class FileList : public QListView {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 13;

    explicit FileList(QWidget* parent = nullptr);

    // Reads folder and shows its files with none selected. kelvane::IOError when
    // it can't be read; the list is then left as it was.
    void setFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }

    // The selected row, or -1. A row that only has the focus frame is not selected.
    int itemIndex() const;
    // Raw name of the selected file; empty when none is selected.
    std::string fileName() const;
    // Selects the file of that raw name and scrolls to it; false when it is not
    // listed.
    bool selectName(std::string_view name);

    EntryListModel* entries() const { return model_; }

signals:
    // Every key pressed in the list, before the list's own handling of it.
    void keyPress(QKeyEvent* event);
    // A left double click anywhere in the list.
    void dblClick();
    // The copy key (Ctrl+C), after keyPress.
    void copyKey();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    EntryListModel* model_;
    std::string folder_;
};

}  // namespace kelvane::platform
