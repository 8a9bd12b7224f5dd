#include "change_generation.h"

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "change_record.h"
#include "file_lock_table.h"
#include "file_trust.h"
#include "qlib_lock.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

// Each lock file this process read a generation from stays open for the next
// reading: then a reading costs a look at the descriptor, at the name, and
// one read. Both are compared with the file kept: a lock file made again
// (the folder emptied) is opened again, and a descriptor that is no longer
// the kept file (the process closed it, and the number went to another) is
// forgotten, never closed.
struct KeptRecord {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

constexpr int kKeptRows = 40;

std::mutex &KeptLock()
{
    static std::mutex *lock = new std::mutex;  // used until the very exit
    return *lock;
}

KeptRecord kept[kKeptRows];

int RowOf(unsigned bit)
{
    const QLIBFILELOCK *table = FileLockTable();
    for (int i = 0; table[i].bit != 0 && i < kKeptRows; ++i) {
        if (table[i].bit == bit) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool ChangeGenerationGet(unsigned bit, ChangeGeneration *generation)
{
    // A holder of the lock reads through the file it holds: one read.
    int held = ChangeLockHeldFd(bit);
    if (held >= 0) {
        return ChangeRecordRead(held, generation, false);
    }
    const int row = RowOf(bit);
    const char *path = ChangeLockFile(bit);
    if (row < 0 || path == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> hold(KeptLock());
    KeptRecord &file = kept[row];
    struct stat opened;
    const bool ours = file.fd >= 0 && fstat(file.fd, &opened) == 0 && opened.st_dev == file.dev &&
                      opened.st_ino == file.ino;
    // The name is looked at only in the lock folder checked to be root's own
    // (a look at its stamp when nothing changed it).
    struct stat named;
    if (ours && QLIBCFileLockCheckDir() == 0 && lstat(path, &named) == 0 &&
        named.st_dev == file.dev && named.st_ino == file.ino) {
        return ChangeRecordRead(file.fd, generation, false);
    }
    if (ours) {
        close(file.fd);
    }
    file.fd = -1;
    if (QLIBCFileLockCheckDir() != 0) {
        return false;
    }
    base::UniqueFd fd(OpenSharedRead(path));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        return false;
    }
    file.dev = st.st_dev;
    file.ino = st.st_ino;
    file.fd = fd.Release();
    return ChangeRecordRead(file.fd, generation, false);
}

}  // namespace kest::core
