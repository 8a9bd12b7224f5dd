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
bool CarryOldStream(int from, const struct stat &st, int to, bool keep)
{
    if (keep) {
        std::string content;
        if (lseek(from, 0, SEEK_SET) != 0 || !base::ReadAll(from, &content) ||
            !base::WriteAll(to, content)) {
            return false;
        }
    }
    return fchown(to, st.st_uid, st.st_gid) == 0 && fchmod(to, st.st_mode & 07777) == 0;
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
    fd_.Reset(eaDir_.MakeTemporary(".kest-stream", O_RDWR, 0777, &temp_));
    if (!fd_.Valid()) {
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = err;
        return false;
    }
    // Only the path's own stream counts: root's or its entry's owner's, with
    // no other name; anything else stays out and the stream starts empty.
    struct stat st;
    struct stat entry;
    old_.Reset(eaDir_.OpenFile(name_.c_str(), O_RDONLY));
    if (!old_.Valid() || fstat(old_.Get(), &st) != 0 || st.st_nlink != 1 ||
        (st.st_uid != 0 &&
         (!Has(place_.Dir(), place_.Name(), &entry) || entry.st_uid != st.st_uid))) {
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
