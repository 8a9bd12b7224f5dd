#ifndef KEST_SHARES_EA_RSRC_ACCESS_H
#define KEST_SHARES_EA_RSRC_ACCESS_H

// The way to a file's resource fork for one call. The fork's path needs the
// file's owner-execute bit: a file without it is given the bit, as root,
// for the call (never a file with a second name, which may be another's
// file linked in). Only a caller whose own rights allow the access (read for
// a get, write for a set) is let through, and the mode and the effective
// user are put back on every path.

#include <sys/stat.h>
#include <sys/types.h>

namespace kest::shares::ea {

class RsrcAccess {
public:
    // fd and path: the file held by its descriptor and "/proc/self/fd/N"
    // (ea_place.h's HeldEntry), so that the bit is lent to that file and no
    // other, set on the descriptor itself; st: its stat; access: R_OK or
    // W_OK.
    RsrcAccess(int fd, const char *path, const struct stat &st, int access);
    ~RsrcAccess();
    RsrcAccess(const RsrcAccess &) = delete;
    RsrcAccess &operator=(const RsrcAccess &) = delete;

    // False (errno EACCES, QLIB_ERR_ACCESS_DENIED set) when the caller may not.
    bool Allowed() const { return allowed_; }

private:
    int fd_;
    mode_t mode_;
    uid_t savedEuid_;
    bool allowed_ = false;
    bool raised_ = false;
    bool chmodded_ = false;
};

}  // namespace kest::shares::ea

#endif
