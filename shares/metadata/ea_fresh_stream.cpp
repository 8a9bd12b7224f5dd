#include "ea_fresh_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_sync.h"
#include "full_io.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::shares::ea {

namespace {

// The content, owner and mode of what stood at the name onto the fresh file.
// Owner and mode as far as the file system takes them (a FAT volume has one
// owner and its mount's modes): a fresh file's own are what a new one gets.
bool CarryOldStream(int from, const struct stat &st, int to, bool keep)
{
    if (keep) {
        std::string content;
        if (lseek(from, 0, SEEK_SET) != 0 || !base::ReadAll(from, &content) ||
            !base::WriteAll(to, content)) {
            return false;
        }
    }
    struct stat fresh;
    if (fstat(to, &fresh) == 0) {
        if (fresh.st_uid != st.st_uid || fresh.st_gid != st.st_gid) {
            (void)fchown(to, st.st_uid, st.st_gid);
        }
        if ((fresh.st_mode & 07777) != (st.st_mode & 07777)) {
            (void)fchmod(to, st.st_mode & 07777);
        }
    }
    return true;
}

}  // namespace

FreshStream::~FreshStream()
{
    if (!temp_.empty()) {
        eaDir_.RemoveFile(temp_.c_str());
    }
}

bool FreshStream::Open(const char *szPath, const char *szStream, bool keep)
{
    if (!place_.Open(szPath)) {
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = err;
        return false;
    }
    name_ = place_.StreamName(szStream);
    if (place_.EaDir(&eaDir_) != 1 || !Has(eaDir_, name_)) {
        EAUpgrade(szPath, szStream);
    }
    if (!place_.MakeEaDir(&eaDir_)) {
        return false;
    }
    struct stat entry;
    return Begin(keep, Has(place_.Dir(), place_.Name(), &entry) ? entry.st_uid : 0);
}

bool FreshStream::OpenSidecar(const char *szSidecar, const char *szFile, bool keep)
{
    if (!OpenParent(szSidecar, &eaDir_, &name_) || !place_.Open(szFile)) {
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = err;
        return false;
    }
    struct stat entry;
    return Begin(keep, Has(place_.Dir(), place_.Name(), &entry) ? entry.st_uid : 0);
}

bool FreshStream::Begin(bool keep, uid_t owner)
{
    fd_.Reset(eaDir_.MakeTemporary(".kest-stream", O_RDWR, 0777, &temp_));
    if (!fd_.Valid()) {
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = err;
        return false;
    }
    // Only the path's own file counts: root's or its entry's owner's, with
    // no other name; anything else stays out and the file starts empty.
    struct stat st;
    old_.Reset(eaDir_.OpenFile(name_.c_str(), O_RDONLY));
    if (!old_.Valid() || fstat(old_.Get(), &st) != 0 || st.st_nlink != 1 ||
        (st.st_uid != 0 && st.st_uid != owner)) {
        old_.Reset();
        return true;
    }
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (keep && fcntl(old_.Get(), F_SETLK, &lock) != 0) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        errno = EAGAIN;
        return false;
    }
    if (!CarryOldStream(old_.Get(), st, fd_.Get(), keep)) {
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        errno = err;
        return false;
    }
    return true;
}

bool FreshStream::Install()
{
    if (!core::SyncDescriptor(fd_.Get()) ||
        !eaDir_.Rename(temp_.c_str(), eaDir_, name_.c_str(), 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write the stream of %s. %m", place_.Path().c_str());
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    temp_.clear();
    eaDir_.Sync();
    return true;
}

}  // namespace kest::shares::ea
