#include "file_trust.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_io.h"
#include "qlib_log.h"

namespace kest::core {

namespace {

// Names tried beside the file before it is removed instead.
constexpr int kAsideNames = 64;
// Rounds of put aside and open: each lost only to someone planting again.
constexpr int kOpenRounds = 4;

// rename that never replaces what is at `to`.
bool RenameNoReplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: only a free name is taken.
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

// Whether anyone but root may add names to the folder of path: only there
// can a name be laid before root's. A folder that cannot be read counts as
// root's: the open itself then fails.
bool FolderOthersMayWrite(const char *path)
{
    std::string folder(path);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        return false;
    }
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != 0 && st.st_uid != geteuid());
}

}  // namespace

bool TrustedFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid()) && st.st_nlink == 1 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool PutAside(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        return errno == ENOENT;
    }
    for (int n = 0; n < kAsideNames; ++n) {
        std::string aside = std::string(path) + ".untrusted." + std::to_string(n);
        if (RenameNoReplace(path, aside.c_str())) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d [%s] is not root's own file (owner %u, %u names, mode %04o): put aside as [%s]",
                path, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_nlink),
                static_cast<unsigned>(st.st_mode & 07777), aside.c_str());
            return true;
        }
        if (errno == ENOENT) {
            return true;  // gone meanwhile
        }
        if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR && errno != ENOTDIR) {
            break;
        }
    }
    if (!S_ISDIR(st.st_mode) && unlink(path) == 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d [%s] is not root's own file (owner %u, %u names, mode %04o): removed", path,
                 static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_nlink),
                 static_cast<unsigned>(st.st_mode & 07777));
        return true;
    }
    base::ErrnoKeeper keep;
    QLIB_LOG(LOG_ERR, "%s:%d [%s] is not root's own file and cannot be put aside, errno=%d", path,
             errno);
    return false;
}

Trust TrustOrPutAside(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        return errno == ENOENT ? Trust::kMissing : Trust::kFailed;
    }
    if (TrustedFile(st)) {
        return Trust::kTrusted;
    }
    return PutAside(path) ? Trust::kPutAside : Trust::kFailed;
}

int OpenOwnedOrNew(const char *path, int flags, mode_t mode)
{
    const int plain = flags & ~(O_CREAT | O_EXCL);
    if (!FolderOthersMayWrite(path)) {
        return OpenNoFollow(path, plain | O_CREAT, mode);
    }
    for (int round = 0; round < kOpenRounds; ++round) {
        Trust trust = TrustOrPutAside(path);
        if (trust == Trust::kFailed) {
            return -1;
        }
        int fd = trust == Trust::kTrusted
                     ? OpenOwned(path, plain)
                     : OpenNoFollow(path, (plain & ~O_TRUNC) | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            return fd;
        }
        // Only someone laying a file there again meanwhile is worth a retry.
        bool changed = trust == Trust::kTrusted
                           ? errno == ENOENT || errno == EPERM || errno == ELOOP
                           : errno == EEXIST;
        if (!changed) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace kest::core
