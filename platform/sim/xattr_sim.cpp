// The extended attributes of the file-system simulation: on a volume marked
// HFS+ (plat_fs_sim.h) names without a namespace, which that file system
// takes, are kept as user.* names; the simulations' own attributes are never
// listed.

#include <attr/xattr.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fs_sim_device.h"
#include "plat_statfs.h"

namespace {

constexpr const char kUser[] = "user.";
constexpr size_t kUserLength = sizeof kUser - 1;
// The simulations keep their state in these; callers never see them.
constexpr const char kOwnPrefix[] = "trusted.kest.";

// Only HFS+ volumes take names without a namespace.
bool OnHfsPlus(const char *path)
{
    struct statfs st;
    return path != nullptr && PlatStatfs(path, &st) == 0 &&
           PlatStatfsMagic(&st) == HFSPLUS_SUPER_MAGIC;
}

bool HasNamespace(const char *name)
{
    for (const char *space : {"user.", "trusted.", "security.", "system."}) {
        if (strncmp(name, space, strlen(space)) == 0) {
            return true;
        }
    }
    return false;
}

std::string KernelName(const char *path, const char *name)
{
    return HasNamespace(name) || !OnHfsPlus(path) ? std::string(name) : kUser + std::string(name);
}

// The kernel's whole name list; false with errno.
bool KernelList(const char *path, std::vector<char> &names)
{
    for (;;) {
        ssize_t size = listxattr(path, nullptr, 0);
        if (size < 0) {
            return false;
        }
        names.resize(static_cast<size_t>(size));
        ssize_t got = size == 0 ? 0 : listxattr(path, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
        // The list grew in between: ask again.
    }
}

}  // namespace

namespace kest::fssim::device {

ssize_t Listxattr(const char *path, char *list, size_t size)
{
    std::vector<char> names;
    if (!KernelList(path, names)) {
        return -1;
    }
    bool hfsPlus = OnHfsPlus(path);
    std::string shown;
    for (size_t at = 0; at < names.size();) {
        const char *name = names.data() + at;
        size_t length = strnlen(name, names.size() - at);
        at += length + 1;
        if (strncmp(name, kOwnPrefix, sizeof kOwnPrefix - 1) == 0) {
            continue;
        }
        if (hfsPlus && strncmp(name, kUser, kUserLength) == 0) {
            name += kUserLength;
            length -= kUserLength;
        }
        shown.append(name, length).push_back('\0');
    }
    if (size == 0) {
        return static_cast<ssize_t>(shown.size());
    }
    if (size < shown.size()) {
        errno = ERANGE;
        return -1;
    }
    memcpy(list, shown.data(), shown.size());
    return static_cast<ssize_t>(shown.size());
}

ssize_t Getxattr(const char *path, const char *name, void *value, size_t size)
{
    if (name == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return getxattr(path, KernelName(path, name).c_str(), value, size);
}

int Setxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
    if (name == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return setxattr(path, KernelName(path, name).c_str(), value, size, flags);
}

}  // namespace kest::fssim::device
