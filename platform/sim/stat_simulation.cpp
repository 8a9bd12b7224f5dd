/*
 * Answers the extended stat calls with statx and extended attributes. SimulatedStat first turns a
 * caseless path into the real spelling, then makes one statx call and copies out the groups of
 * fields that the flags ask for. SimulatedSetCrtime stores a creation time as text, which
 * SimulatedStat prefers to the birth time of the file system.
 */
#include "stat_simulation.h"

#include "smb_attr_sim.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include "path_parts.h"

namespace kest::platform {

namespace {

// trusted.*: only root may set it, it works on links, and tmpfs keeps it.
constexpr const char *kCrtimeAttr = "trusted.kest.crtime";
constexpr uint32_t kNanosPerSecond = 1000000000u;

// The path with every component that does not exist as spelled replaced by
// the first entry of its directory that matches it ignoring ASCII case.
bool ResolveCaseless(const std::string &path, std::string *resolved)
{
    // Starts at "/" for an absolute path and empty for a relative one, where "." is the directory
    // to search.
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        std::string part =
            path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? path.size() : slash + 1;
        if (part.empty()) {
            continue;
        }
        std::string candidate = base::PathJoin(done, part);
        struct stat st;
        // The exact spelling wins. lstat does not follow a link, so a dangling link counts as
        // existing.
        if (part == "." || part == ".." || lstat(candidate.c_str(), &st) == 0) {
            done = candidate;
            continue;
        }
        if (errno != ENOENT) {
            return false;
        }
        DIR *dir = opendir(done.empty() ? "." : done.c_str());
        if (dir == nullptr) {
            return false;
        }
        bool found = false;
        // With "Foo" and "FOO" both present, "foo" gets the one that readdir returns first.
        while (struct dirent *entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, part.c_str()) == 0) {
                candidate = base::PathJoin(done, entry->d_name);
                found = true;
                break;
            }
        }
        closedir(dir);
        if (!found) {
            // Set by hand, because the calls since lstat may have changed errno.
            errno = ENOENT;
            return false;
        }
        done = candidate;
    }
    // The loop drops a trailing slash, which demands a directory, so it is put back.
    if (!path.empty() && path.back() == '/' && done != "/") {
        done += '/';
    }
    *resolved = done.empty() ? path : done;
    return true;
}

KESTTIMESPEC Time32(const struct statx_timestamp &t)
{
    // The 32-bit kernel's record holds 32-bit seconds.
    return KESTTIMESPEC{static_cast<int32_t>(t.tv_sec), t.tv_nsec};
}

// Reads what SimulatedSetCrtime stored. False leaves the creation time untouched, so the caller
// can fall back on the birth time.
bool ReadCrtimeAttr(const StatTarget &target, KESTTIMESPEC *crtime)
{
    char text[48];
    ssize_t n;
    if (target.path == nullptr) {
        n = fgetxattr(target.fd, kCrtimeAttr, text, sizeof text - 1);
    } else if (target.follow) {
        n = getxattr(target.path, kCrtimeAttr, text, sizeof text - 1);
    } else {
        n = lgetxattr(target.path, kCrtimeAttr, text, sizeof text - 1);
    }
    if (n <= 0) {
        return false;
    }
    text[n] = '\0';
    long long sec = 0;
    unsigned nsec = 0;
    int used = 0;
    // %n stores the characters used and is not part of the count of 2; comparing it with n refuses
    // trailing text such as "12.5x". The part after the dot is a plain number of nanoseconds:
    // "12.000000005" is 12 s and 5 ns.
    if (sscanf(text, "%lld.%u%n", &sec, &nsec, &used) != 2 || used != n ||
        nsec >= kNanosPerSecond) {
        return false;  // not ours to interpret: as if none was set
    }
    *crtime = KESTTIMESPEC{static_cast<int32_t>(sec), nsec};
    return true;
}

void Fill(const struct statx &sx, unsigned int flags, KESTSTAT *st)
{
    if (flags & KESTST_STAT) {
        st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        // The low 32 bits only, so 0x100000005 becomes 5; st_ino below has the full number.
        st->st_ino32 = static_cast<uint32_t>(sx.stx_ino);
        st->st_mode = sx.stx_mode;
        st->st_nlink = sx.stx_nlink;
        st->st_uid = sx.stx_uid;
        st->st_gid = sx.stx_gid;
        st->st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
        st->st_size = static_cast<int64_t>(sx.stx_size);
        st->st_blksize = sx.stx_blksize;
        st->st_blocks = sx.stx_blocks;
        st->st_atim = Time32(sx.stx_atime);
        st->st_mtim = Time32(sx.stx_mtime);
        st->st_ctim = Time32(sx.stx_ctime);
        st->st_ino = sx.stx_ino;
    }
}

}  // namespace

int SimulatedStat(const StatTarget &target, unsigned int flags, KESTSTAT *st)
{
    if (st == nullptr) {
        errno = EFAULT;
        return -1;
    }
    StatTarget where = target;
    // Declared outside the block because where.path points into it until the end of the function.
    std::string resolved;
    if (flags & KESTST_IS_CASELESS) {
        if (target.path == nullptr) {
            errno = EINVAL;  // a descriptor has no name to look up
            return -1;
        }
        if (!ResolveCaseless(target.path, &resolved)) {
            return -1;
        }
        where.path = resolved.c_str();
    }

    struct statx sx;
    int rc;
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (where.path == nullptr) {
        rc = statx(where.fd, "", AT_EMPTY_PATH, mask, &sx);
    } else {
        rc = statx(AT_FDCWD, where.path, where.follow ? 0 : AT_SYMLINK_NOFOLLOW, mask, &sx);
    }
    if (rc != 0) {
        return -1;
    }
    // Groups that were not asked for read as 0. This comes after statx, so a failed call leaves
    // the caller's record as it was.
    memset(st, 0, sizeof *st);
    Fill(sx, flags, st);
    if (flags & KESTST_SMB_ATTR) {
        st->st_smb_attr = SimulatedSmbBits(where.path, where.fd, where.follow);
    }
    // With neither the attribute nor a birth time from the file system, the creation time stays 0.
    if (flags & KESTST_CRTIME) {
        // A creation time set through us wins: a birth time cannot be changed.
        if (!ReadCrtimeAttr(where, &st->st_crtim) && (sx.stx_mask & STATX_BTIME)) {
            st->st_crtim = Time32(sx.stx_btime);
        }
    }
    return 0;
}

int SimulatedSetCrtime(const char *path, const KESTTIMESPEC *crtime)
{
    if (path == nullptr || crtime == nullptr) {
        errno = EFAULT;
        return -1;
    }
    // The same limit as in ReadCrtimeAttr, which would ignore a larger value.
    if (crtime->tv_nsec >= kNanosPerSecond) {
        errno = EINVAL;
        return -1;
    }
    char text[48];
    int n = snprintf(text, sizeof text, "%" PRId32 ".%09" PRIu32, crtime->tv_sec, crtime->tv_nsec);
    // The length leaves out the null byte. Flag 0 creates the attribute or replaces it.
    return setxattr(path, kCrtimeAttr, text, static_cast<size_t>(n), 0);
}

}  // namespace kest::platform
