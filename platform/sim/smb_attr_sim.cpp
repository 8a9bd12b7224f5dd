/*
 * Keeps a file's SMB bits as one decimal number in an extended attribute. The two setters read the
 * present number, change one bit and write the whole number back, so the other known bits survive.
 * Reading masks out bits other than archive, hidden and system.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/xattr.h>

#include "plat_vendor_file.h"
#include "smb_attr_sim.h"

namespace kest::platform {

uint32_t SimulatedSmbBits(const char *path, int fd, bool follow)
{
    char text[16];
    ssize_t n;
    if (path == nullptr) {
        n = fgetxattr(fd, kSmbAttr, text, sizeof text - 1);
    } else if (follow) {
        n = getxattr(path, kSmbAttr, text, sizeof text - 1);
    } else {
        n = lgetxattr(path, kSmbAttr, text, sizeof text - 1);
    }
    // A missing attribute, an empty one and a failed call all count as no bits.
    if (n <= 0) {
        return 0;
    }
    // The attribute is stored without a null byte; the read left one byte free for it.
    text[n] = '\0';
    return static_cast<uint32_t>(strtoul(text, nullptr, 10)) &
           (KEST_SMB_ARCHIVE | KEST_SMB_HIDDEN | KEST_SMB_SYSTEM);
}

int SimulatedSmbFcntl(int fd, int command)
{
    uint32_t bits = SimulatedSmbBits(nullptr, fd, true);
    switch (command) {
    case F_CLEARSMB_ARCHIVE:
        bits &= ~static_cast<uint32_t>(KEST_SMB_ARCHIVE);
        break;
    case F_SETSMB_ARCHIVE:
        bits |= KEST_SMB_ARCHIVE;
        break;
    case F_SETSMB_HIDDEN:
        bits |= KEST_SMB_HIDDEN;
        break;
    case F_SETSMB_SYSTEM:
        bits |= KEST_SMB_SYSTEM;
        break;
    // Leaves before the write, so an unknown command changes nothing.
    default:
        errno = EINVAL;
        return -1;
    }
    char text[16];
    int n = snprintf(text, sizeof text, "%u", static_cast<unsigned>(bits));
    return fsetxattr(fd, kSmbAttr, text, static_cast<size_t>(n), 0);
}

int SimulatedSmbHiddenSet(const char *path, int operation)
{
    uint32_t bits = SimulatedSmbBits(path, -1, true);
    // Any operation other than KEST_SMB_HIDDEN_SET clears the bit.
    if (operation == KEST_SMB_HIDDEN_SET) {
        bits |= KEST_SMB_HIDDEN;
    } else {
        bits &= ~static_cast<uint32_t>(KEST_SMB_HIDDEN);
    }
    char text[16];
    int n = snprintf(text, sizeof text, "%u", static_cast<unsigned>(bits));
    return setxattr(path, kSmbAttr, text, static_cast<size_t>(n), 0);
}

}  // namespace kest::platform
