#include "backup_folder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "entry_name.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "updt_flash.h"
#include "updt_workdir.h"

namespace kest::updater {

namespace {

constexpr const char *kComplete = "complete";

bool Sync(const std::string &path)
{
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd.Get() >= 0 && fsync(fd.Get()) == 0;
}

bool WriteAll(int fd, const void *data, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t put = write(fd, static_cast<const char *>(data) + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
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
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        st.st_size % sizeof(FIS_DIR_ENTRY) != 0) {
        return false;
    }
    directory.resize(static_cast<size_t>(st.st_size) / sizeof(FIS_DIR_ENTRY));
    size_t bytes = directory.size() * sizeof(FIS_DIR_ENTRY);
    if (read(fd.Get(), directory.data(), bytes) != static_cast<ssize_t>(bytes)) {
        directory.clear();
        return false;
    }
    for (const FIS_DIR_ENTRY &entry : directory) {
        struct stat copy;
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
    for (int i = 0; i < count; ++i) {
        if (!Sync(BackupCopy(fis[i]))) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s [%m]", BackupCopy(fis[i]).c_str());
            return false;
        }
    }
    // Written aside and renamed: a run cut short leaves no half a directory.
    const std::string folder = BackupFolder();
    const std::string part = folder + "/" + kComplete + ".part";
    unlink(part.c_str());
    bool written;
    {
        UniqueFd fd(open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        written = fd.Get() >= 0 &&
                  WriteAll(fd.Get(), fis, static_cast<size_t>(count) * sizeof(FIS_DIR_ENTRY)) &&
                  fsync(fd.Get()) == 0;
    }
    if (!written || rename(part.c_str(), (folder + "/" + kComplete).c_str()) != 0 ||
        !Sync(folder)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to mark %s complete [%m]", folder.c_str());
        unlink(part.c_str());
        return false;
    }
    return true;
}

}  // namespace kest::updater
