/*
 * Fills a combo box with mounted volumes and links it both ways to a folder list. An item's data
 * holds its root as raw bytes, and lookups use those bytes rather than the shown text. A user's
 * choice goes through chooseDrive to the folder list, whose folderChanged signal comes back to
 * showFolder, which selects the matching volume with the box's signals blocked.
 */
#include "drive_box.h"

#include <filesystem>
#include <map>

#include <QFile>
#include <QSignalBlocker>
#include <QStorageInfo>

#include "dialogs.h"
#include "folder_list.h"

namespace kelvane::platform {

namespace {

bool Contains(const std::string& root, const std::string& folder)
{
    // The test below would look for a slash at byte 1 and refuse /home.
    if (root == "/")
        return true;
    // The root must end at a path step: /mnt/a holds /mnt/a/x but not /mnt/ab.
    return folder.compare(0, root.size(), root) == 0 && (folder.size() == root.size() || folder[root.size()] == '/');
}

}  // namespace

DriveBox::DriveBox(QWidget* parent) : QComboBox(parent)
{
    readVolumes();
    connect(this, &QComboBox::activated, this, &DriveBox::chooseDrive);
}

void DriveBox::refresh()
{
    {
        const QSignalBlocker quiet(this);
        clear();
        readVolumes();
    }
    if (folders_)
        showFolder(folders_->folder());
}

void DriveBox::readVolumes()
{
    // Keyed by root: a volume mounted twice at one place is listed once, and
    // the list comes out in path order.
    std::map<std::string, QString> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0)
            continue;
        const QByteArray root = QFile::encodeName(volume.rootPath());
        // With an error code, a root that can't be examined gives false instead of throwing, and
        // is skipped.
        std::error_code error;
        // Containers bind single files such as /etc/hosts; only folders are drives.
        if (!std::filesystem::is_directory(root.toStdString(), error))
            continue;
        QString shown = volume.rootPath();
        if (!volume.name().isEmpty())
            shown += QStringLiteral(" [%1]").arg(volume.name());
        volumes.emplace(root.toStdString(), shown);
    }
    for (const auto& [root, shown] : volumes)
        addItem(shown, QByteArray::fromStdString(root));
}

void DriveBox::setFolderList(FolderList* folders)
{
    folders_ = folders;
    connect(folders_, &FolderList::folderChanged, this, &DriveBox::showFolder);
}

std::string DriveBox::root(int index) const { return itemData(index).toByteArray().toStdString(); }

void DriveBox::showFolder(const std::string& folder)
{
    int best = -1;
    std::size_t bestLength = 0;
    for (int i = 0; i < count(); ++i) {
        const std::string candidate = root(i);
        // For /home/user, /home (5 bytes) replaces / (1 byte), whichever comes first.
        if (Contains(candidate, folder) && (best < 0 || candidate.size() > bestLength)) {
            best = i;
            bestLength = candidate.size();
        }
    }
    const QSignalBlocker quiet(this);
    // When no root holds the folder, -1 leaves the box with nothing selected.
    setCurrentIndex(best);
}

void DriveBox::chooseDrive(int index)
{
    if (!folders_ || index < 0)
        return;
    // The box already shows the new choice, so a failed move has to set it back.
    if (!Guarded([&] { folders_->setFolder(root(index)); }))
        showFolder(folders_->folder());
}

}  // namespace kelvane::platform
