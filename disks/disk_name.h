#ifndef KEST_DISKS_DISK_NAME_H
#define KEST_DISKS_DISK_NAME_H

// Disk names as callers pass them ("sdb", "/dev/sdb3") and the paths made of
// them.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "file_trust.h"
#include "path_name.h"
#include "path_parts.h"
#include "qlib_err.h"

namespace kest::disks {

// A name that stays one entry when made into "/dev/%s" or "/sys/block/%s":
// not empty, no "/", not "." or "..".
inline bool IsBareName(const char *name)
{
    return kest::core::IsPathComponent(name);
}

// The same check of a name from outside, at most maxLength bytes: refused
// with a log line and QLIB_ERR_BAD_PARAMETER.
inline bool BareNameChecked(const char *name, size_t maxLength, kest::core::CheckSite site)
{
    return kest::core::CheckPathComponent(name, maxLength, QLIB_ERR_BAD_PARAMETER, site);
}

// A name the hot-plug tables may hand us that is safe to make a device path
// of: letters and digits only ("sdq", "usb1", "lp0").
inline bool IsPlainName(const char *name)
{
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    for (const char *p = name; *p != '\0'; ++p) {
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) {
            return false;
        }
    }
    return true;
}

// The text after the last "/" of a path (the path itself when it has none).
inline const char *LastComponent(const char *path)
{
    return path + base::PathUpToName(path).size();
}

// The name less a leading "/dev/".
inline const char *WithoutDevPrefix(const char *path)
{
    return strncmp(path, "/dev/", 5) == 0 ? path + 5 : path;
}

// Appends the name and a blank to a cleared buffer of `size` bytes whose
// first `*used` are taken, when the name, its blank and the terminator fit;
// a name is never cut (it would name another disk).
inline bool AppendName(char *buf, size_t size, size_t *used, const char *name)
{
    size_t length = strlen(name);
    if (*used + length + 2 > size) {
        return false;
    }
    memcpy(buf + *used, name, length);
    buf[*used + length] = ' ';
    *used += length + 1;
    return true;
}

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// A file to read: in a folder others can write (the hot-plug tables in /tmp)
// only a file of root's own, never through a link nor waiting on a FIFO;
// anything else there reads as missing.
inline File OpenFile(const std::string &path)
{
    return File(kest::core::FopenToRead(path.c_str()), fclose);
}

}  // namespace kest::disks

#endif
