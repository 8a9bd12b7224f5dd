// The change steps of service definitions: the targets an option selects, and
// the copy, swap, restore and removal that keep a target whole.

#include "service_conf_change.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "file_sync.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "service_conf_text.h"

namespace kest::services {

bool ChangeTargets(const KEST_SERVICE_CONF_SET_INFO *option, std::vector<ChangeTarget> *targets)
{
    if (option == nullptr || (option->target_flags & 0xF) == 0 ||
        ((option->target_flags & KEST_SERVICE_TARGET_CONF) && (option->conf_dir & 3) == 0)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    const std::string suffix = ".tmp." + std::to_string(getpid());
    auto add = [&](const char *target) { targets->push_back({target, target + suffix}); };
    // The directory the writer writes into: the system one whenever bit 0x1 is set.
    if (option->target_flags & KEST_SERVICE_TARGET_CONF) {
        add(option->conf_dir & KEST_SERVICE_DIR_SYS ? KEST_SERVICE_CONF_SYS_DIR
                                                    : KEST_SERVICE_CONF_LOCAL_DIR);
    }
    if (option->target_flags & KEST_SERVICE_TARGET_FIREWALL) {
        add("/etc/firewall");
    }
    if (option->target_flags & KEST_SERVICE_TARGET_ROUTER) {
        add(KEST_PORTFORWARD_RULES);
    }
    return true;
}

int ChangeRemove(const std::string &path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    int status = QLIBCProcExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr);
    if (status != 0) {
        if (status > 0) {
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s" QLIB_ERR_FMT, path.c_str(), QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

namespace {

bool AllDigits(const char *text)
{
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

int ChangeRecoverAside(const std::string &target)
{
    struct stat info;
    if (target.empty() || lstat(target.c_str(), &info) == 0 || errno != ENOENT) {
        return 0;
    }
    const std::string folder = base::PathFolder(target);
    const std::string prefix = base::PathName(target) + ".old.";
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    std::string newest;
    struct timespec newestTime = {};
    for (struct dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 ||
            !AllDigits(entry->d_name + prefix.size())) {
            continue;
        }
        const std::string aside = folder + "/" + entry->d_name;
        if (lstat(aside.c_str(), &info) != 0) {
            continue;
        }
        // The rename that moved it aside set its change time.
        if (newest.empty() || info.st_ctim.tv_sec > newestTime.tv_sec ||
            (info.st_ctim.tv_sec == newestTime.tv_sec &&
             info.st_ctim.tv_nsec > newestTime.tv_nsec)) {
            newest = aside;
            newestTime = info.st_ctim;
        }
    }
    closedir(dir);
    if (newest.empty()) {
        return 0;
    }
    if (rename(newest.c_str(), target.c_str()) != 0) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mv -f %s %s" QLIB_ERR_FMT, newest.c_str(),
                 target.c_str(), QLIB_ERR_ARGS);
        return -1;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [%s] was missing, [%s] is put back", target.c_str(), newest.c_str());
    // A backup or a change made on it before its name is durable could come
    // back without it after a power cut.
    if (!kest::core::SyncFolderOf(target)) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s [%m]", target.c_str());
        return -1;
    }
    return 0;
}

namespace {

// The checks both the copy and the move make of their two paths.
bool ChangePaths(const std::string &sourceText, const std::string &destinationText,
                 std::string *source, std::string *destination, struct stat *info)
{
    *source = Trimmed(sourceText);
    *destination = Trimmed(destinationText);
    if (source->empty() || destination->empty()) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    if (stat(source->c_str(), info) != 0 || !(S_ISDIR(info->st_mode) || S_ISREG(info->st_mode))) {
        QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
        QLIB_LOG(LOG_ERR, "%s:%d Source path is not valid (src path: %s)" QLIB_ERR_FMT,
                 source->c_str(), QLIB_ERR_ARGS);
        return false;
    }
    if (S_ISREG(info->st_mode) && destination->back() == '/') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d source/target must both be folder or file" QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

// Puts the copy in the target's place so that the path always holds one of
// the two: a file or a missing target by one rename, a folder by exchanging
// the two names, and where the file system cannot exchange, by moving the
// target aside first and back again when the copy cannot take its place.
// What stood at the target ends at `*leftover` (empty when nothing did).
bool ChangeSwap(const std::string &copy, const std::string &target, std::string *leftover)
{
    leftover->clear();
    struct stat old;
    if (lstat(target.c_str(), &old) != 0) {
        return errno == ENOENT && rename(copy.c_str(), target.c_str()) == 0;
    }
    struct stat fresh;
    if (lstat(copy.c_str(), &fresh) != 0) {
        return false;
    }
    if (!S_ISDIR(old.st_mode) && !S_ISDIR(fresh.st_mode)) {
        return rename(copy.c_str(), target.c_str()) == 0;
    }
    if (renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        *leftover = copy;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    const std::string aside = target + ".old." + std::to_string(getpid());
    if (ChangeRemove(aside) < 0 || rename(target.c_str(), aside.c_str()) != 0) {
        return false;
    }
    if (rename(copy.c_str(), target.c_str()) != 0) {
        int error = errno;
        rename(aside.c_str(), target.c_str());
        errno = error;
        return false;
    }
    *leftover = aside;
    return true;
}

}  // namespace

int ChangeCopy(const std::string &sourceText, const std::string &destinationText)
{
    std::string source, destination;
    struct stat info;
    if (!ChangePaths(sourceText, destinationText, &source, &destination, &info) ||
        ChangeRemove(destination) < 0) {
        return -1;
    }
    int status = QLIBCProcExec("/bin/cp", "-rf", source.c_str(), destination.c_str(), nullptr);
    if (status != 0) {
        if (status > 0) {
            QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to cp -rf %s %s" QLIB_ERR_FMT, source.c_str(),
                 destination.c_str(), QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

int ChangeRestore(const std::string &copyText, const std::string &targetText)
{
    std::string copy, target, leftover;
    struct stat info;
    if (!ChangePaths(copyText, targetText, &copy, &target, &info)) {
        return -1;
    }
    // The copy is on the medium before it takes the target's place, and its
    // new name before the one it replaced goes.
    if (!kest::core::SyncFileSystemOf(copy)) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s [%m]", copy.c_str());
        return -1;
    }
    if (!ChangeSwap(copy, target, &leftover)) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mv -f %s %s" QLIB_ERR_FMT, copy.c_str(), target.c_str(),
                 QLIB_ERR_ARGS);
        return -1;
    }
    if (!kest::core::SyncFolderOf(target)) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s [%m]", target.c_str());
        return -1;
    }
    return leftover.empty() ? 0 : ChangeRemove(leftover);
}

}  // namespace kest::services
