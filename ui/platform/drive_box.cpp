#include "drive_box.h"

#include <QSignalBlocker>
#include <QStyle>

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <map>

#include <QFile>
#include <QStorageInfo>
#endif

#include "dialogs.h"
#include "folder_list.h"
#include "paths.h"

namespace kelvane::platform {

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

#ifdef _WIN32

// Every drive letter the system gives, as a drive combo box lists them: a
// removable drive or a CD drive without a disk too (choosing it then reports
// that it is not ready), each with its kind's icon and its volume label where
// the drive can tell one at once.
void DriveBox::readVolumes()
{
    // No "insert a disk" box of the system's own for an empty drive.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const DWORD letters = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(letters & (DWORD{1} << letter)))
            continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
        QStyle::StandardPixmap icon;
        switch (GetDriveTypeW(root)) {
        case DRIVE_REMOVABLE: icon = QStyle::SP_DriveFDIcon; break;
        case DRIVE_FIXED:
        case DRIVE_RAMDISK: icon = QStyle::SP_DriveHDIcon; break;
        case DRIVE_REMOTE: icon = QStyle::SP_DriveNetIcon; break;
        case DRIVE_CDROM: icon = QStyle::SP_DriveCDIcon; break;
        default:  // no root folder behind the letter
            continue;
        }
        QString shown = QString::fromWCharArray(root);
        wchar_t label[MAX_PATH + 1] = {};
        if (GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
            shown += QStringLiteral(" [%1]").arg(QString::fromWCharArray(label));
        addItem(style()->standardIcon(icon), shown, shown.left(3).toUtf8());
    }
    SetErrorMode(previousMode);
}

#else

void DriveBox::readVolumes()
{
    // Keyed by root: a volume mounted twice at one place is listed once, and
    // the list comes out in path order.
    std::map<std::string, QString> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0)
            continue;
        const QByteArray root = QFile::encodeName(volume.rootPath());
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

#endif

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
        if (RootHolds(candidate, folder) && (best < 0 || candidate.size() > bestLength)) {
            best = i;
            bestLength = candidate.size();
        }
    }
    const QSignalBlocker quiet(this);
    setCurrentIndex(best);
}

void DriveBox::chooseDrive(int index)
{
    if (!folders_ || index < 0)
        return;
    if (!Guarded([&] { folders_->setFolder(root(index)); }))
        showFolder(folders_->folder());
}

}  // namespace kelvane::platform
