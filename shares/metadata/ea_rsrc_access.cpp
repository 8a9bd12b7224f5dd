#include "ea_rsrc_access.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "trust_note.h"

namespace kest::shares::ea {

RsrcAccess::RsrcAccess(int fd, const char *path, const struct stat &st, int access)
    : fd_(fd), mode_(st.st_mode & 07777), savedEuid_(geteuid())
{
    // As the caller: root's rights are lent for the bit alone.
    if (faccessat(AT_FDCWD, path, access, AT_EACCESS) != 0) {
        QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
        errno = EACCES;
        return;
    }
    allowed_ = true;
    if (mode_ & S_IXUSR) {
        return;
    }
    // A second name may be any file of root's linked in beside the user's:
    // its mode is not root's to lend, and the call goes on without the bit.
    if (st.st_nlink != 1) {
        QLIB_LOG(LOG_WARNING, "%s:%d %s has %u names: its mode is left as it is", path,
                 static_cast<unsigned>(st.st_nlink));
        return;
    }
    // The caller may reach this file: the bit is lent for its own call.
    core::NoteUsersOwnFile(fd_);
    if (savedEuid_ != 0) {
        if (seteuid(0) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to seteuid(0). %m");
        } else {
            raised_ = true;
        }
    }
    if (fchmod(fd_, mode_ | S_IXUSR) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to chmod. %m");
    } else {
        chmodded_ = true;
    }
}

RsrcAccess::~RsrcAccess()
{
    int err = errno;
    if (chmodded_ && fchmod(fd_, mode_) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to chmod. %m");
    }
    if (raised_ && seteuid(savedEuid_) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to seteuid() back. %m");
    }
    errno = err;
}

}  // namespace kest::shares::ea
