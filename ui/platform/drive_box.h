// The drive box: on Linux the mounted volumes that hold files (valid, ready, of
// non-zero size, so /proc, /sys and the like stay out), on Windows the
// machine's drive letters, each shown by its root path and name (on Windows
// with its kind's icon). Choosing one moves the chained folder list to its
// root; the folder list's moves select the volume that holds the new folder.
#pragma once

#include <string>

#include <QComboBox>

namespace kelvane::platform {

class FolderList;

class DriveBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveBox(QWidget* parent = nullptr);

    void setFolderList(FolderList* folders);

    // Reads the mounted volumes again and selects the one that holds the folder
    // list's folder.
    void refresh();

    // Root path (raw bytes; "C:\" on Windows) of an item.
    std::string root(int index) const;
    // Selects the volume holding folder, the one with the longest root that
    // contains it, without moving the folder list.
    void showFolder(const std::string& folder);

private:
    void readVolumes();
    void chooseDrive(int index);

    FolderList* folders_ = nullptr;
};

}  // namespace kelvane::platform
