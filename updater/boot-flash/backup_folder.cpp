/*
 * Keeps track of whether the backup folder holds a full copy of the flash. The mark is a file of
 * raw directory entries, written after the copies have been synced. Reading it back also checks
 * each copy's size against its entry, and superseding removes the mark but leaves the copies in
 * place.
 */
#include "backup_folder.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "entry_name.h"
#include "file_io.h"
#include "file_replace.h"
#include "file_sync.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "updt_flash.h"
#include "updt_workdir.h"

namespace kest::updater {

namespace {

constexpr const char *kComplete = "complete";

bool Sync(const std::string &path)
{
    // fsync flushes the file's data whichever descriptor wrote it, so a read-only open is enough
    // once the copying command has ended.
    kest::base::UniqueFd fd(kest::core::OpenNoFollow(path.c_str(), O_RDONLY));
    return fd.Valid() && fsync(fd.Get()) == 0;
}

}  // namespace

std::string BackupFolder()
{
    return std::string(gszWorkDir) + "/" UPDT_BACKUP_FOLDER;
}

std::string BackupCopy(const FIS_DIR_ENTRY &entry)
{
    return BackupFolder() + "/mtd_" + EntryName(entry);
}

bool ReadCompleteBackup(std::vector<FIS_DIR_ENTRY> &directory)
{
    directory.clear();
    const std::string path = BackupFolder() + "/" + kComplete;
    kest::base::UniqueFd fd(kest::core::OpenNoFollow(path.c_str(), O_RDONLY));
    struct stat st;
    // A mark that is empty or does not divide into whole entries cannot be a directory, so it
    // counts as no backup.
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        st.st_size % sizeof(FIS_DIR_ENTRY) != 0) {
        return false;
    }
    directory.resize(static_cast<size_t>(st.st_size) / sizeof(FIS_DIR_ENTRY));
    size_t bytes = directory.size() * sizeof(FIS_DIR_ENTRY);
    // A short read fails like an error, and the vector is emptied so that the caller gets no
    // partial directory.
    if (read(fd.Get(), directory.data(), bytes) != static_cast<ssize_t>(bytes)) {
        directory.clear();
        return false;
    }
    for (const FIS_DIR_ENTRY &entry : directory) {
        struct stat copy;
        // lstat does not follow links, so a symbolic link in place of a copy fails the regular
        // file test.
        if (lstat(BackupCopy(entry).c_str(), &copy) != 0 || !S_ISREG(copy.st_mode) ||
            static_cast<uint64_t>(copy.st_size) != entry.size) {
            directory.clear();
            return false;
        }
    }
    return true;
}

bool MarkBackupComplete(const FIS_DIR_ENTRY *fis, int count)
{
    // The copies go first: a mark that reached the medium before them could vouch for data lost in
    // a power cut.
    for (int i = 0; i < count; ++i) {
        if (!Sync(BackupCopy(fis[i]))) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s [%m]", BackupCopy(fis[i]).c_str());
            return false;
        }
    }
    // Replaced whole: a run cut short leaves no half a directory.
    const std::string folder = BackupFolder();
    const std::string_view content(reinterpret_cast<const char *>(fis),
                                   static_cast<size_t>(count) * sizeof(FIS_DIR_ENTRY));
    if (kest::core::ReplaceFile(folder + "/" + kComplete, content) !=
        kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to mark %s complete [%m]", folder.c_str());
        return false;
    }
    return true;
}

bool MarkBackupSuperseded()
{
    const std::string path = BackupFolder() + "/" + kComplete;
    // A mark that is already gone counts as removed. The folder is synced as well, since otherwise
    // a power cut could bring the unlinked name back.
    if ((unlink(path.c_str()) != 0 && errno != ENOENT) || !kest::core::SyncFolderOf(path)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to mark %s superseded [%m]", BackupFolder().c_str());
        return false;
    }
    return true;
}

}  // namespace kest::updater
