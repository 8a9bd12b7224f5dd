#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "path_parts.h"
#include "settings-files/file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kEnumLinksMax = 40;

// What an entry is, a link counting as what it leads to. A link is followed
// only as tree_path.h follows one (root's own, in a folder nobody else may
// write), each step judged from its folder's descriptor; any other link is
// nothing to list. False when it cannot be looked at.
bool EntryKind(const kest::core::Folder &folder, const std::string &name, struct stat *st)
{
    std::string at = folder.Path();
    std::string entry = name;
    kest::core::Folder held;
    const kest::core::Folder *in = &folder;
    for (int links = 0; links <= kEnumLinksMax; ++links) {
        if (!in->StatChild(entry.c_str(), st)) {
            return false;
        }
        if (!S_ISLNK(st->st_mode)) {
            return true;
        }
        const struct stat &where = in->Stat();
        std::string target;
        if ((st->st_uid != 0 && st->st_uid != geteuid()) ||
            (where.st_uid != 0 && where.st_uid != geteuid()) ||
            (where.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !in->ReadLink(entry.c_str(), &target) ||
            target.empty()) {
            return false;
        }
        const std::string path = target[0] == '/' ? target : at + "/" + target;
        if (kest::core::OpenTreeFolder(path, &held)) {
            *st = held.Stat();
            return true;
        }
        if (!kest::core::OpenTreeParent(path, &held, &entry)) {
            return false;
        }
        at = kest::base::PathFolder(path);
        in = &held;
    }
    return false;
}

bool Wanted(const kest::core::Folder &folder, const char *name, int flags)
{
    struct stat st;
    if (!EntryKind(folder, name, &st)) {
        return false;
    }
    int kinds = flags & (QLIB_FILE_ENUM_DIRS | QLIB_FILE_ENUM_FILES);
    if (kinds == 0) {
        kinds = QLIB_FILE_ENUM_DIRS | QLIB_FILE_ENUM_FILES;
    }
    return (S_ISDIR(st.st_mode) && (kinds & QLIB_FILE_ENUM_DIRS)) ||
           (S_ISREG(st.st_mode) && (kinds & QLIB_FILE_ENUM_FILES));
}

}  // namespace

int QLIBCFileEnumDir(const char *szDir, const char *szPattern, QLIBSZLIST **ppList, int flags)
{
    if (szDir == nullptr || ppList == nullptr || *ppList == nullptr || flags < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The folder held, reached with no link followed that a user could have
    // laid, and read in the order it yields its entries.
    std::string path = szDir;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        path = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : "";
    }
    kest::core::Folder folder;
    DIR *dir = nullptr;
    if (!path.empty() && kest::core::OpenTreeFolder(path, &folder)) {
        int fd = fcntl(folder.Fd(), F_DUPFD_CLOEXEC, 3);
        dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (dir == nullptr && fd >= 0) {
            close(fd);
        }
    }
    if (dir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int result = 0;
    for (dirent *entry; result == 0 && (entry = readdir(dir)) != nullptr;) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || !Wanted(folder, name, flags) ||
            (szPattern != nullptr && !QLIBCFileLineMatch(name, szPattern, flags))) {
            continue;
        }
        if (QLIBCSzListPush(ppList, name) < 0) {
            result = -1;
        }
    }
    closedir(dir);
    return result < 0 ? -1 : QLIBCSzListCount(*ppList);
}
