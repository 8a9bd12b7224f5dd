// The task files: the working copy every read uses, the persistent copy
// beside the system's settings, and the scratch copy one save works on.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "backend_kestschedule.h"
#include "file_handles.h"
#include "file_io.h"
#include "file_replace.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"

namespace {

constexpr int kHashSize = 1024;

// The content of a task file, not through a link: the working copy lies in
// /tmp, where anyone may put a link in its place. A missing file reads as
// empty. 0, or -1 with QLIB_ERR_OPEN_FAILED.
int TaskFileRead(const char *path, std::string *content, struct stat *pStat)
{
    kest::core::UniqueFd fd(kest::core::OpenNoFollow(path, O_RDONLY));
    if (!fd.Valid() && errno == ENOENT) {
        return 0;
    }
    bool ok = fd.Valid() && fstat(fd.Get(), pStat) == 0 && S_ISREG(pStat->st_mode);
    if (ok) {
        // Grown block by block, a large file would be copied into ever new
        // memory, each page of it a fault.
        content->reserve(static_cast<size_t>(pStat->st_size));
        ok = kest::core::ReadAll(fd.Get(), content);
    }
    if (!ok) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    return 1;
}

// The scratch copy of one save: made fresh beside the working copy and
// removed with the object.
class Scratch {
public:
    Scratch() : path_(std::string(KEST_SCHED_TASKS_SCRATCH) + "." + std::to_string(getpid())) {}
    ~Scratch()
    {
        if (created_) {
            unlink(path_.c_str());
        }
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    const char *Path() const { return path_.c_str(); }

    // A new file holding content; a leftover of an earlier process with this
    // pid goes first, and a file put there meanwhile makes it fail.
    bool Create(const std::string &content)
    {
        unlink(path_.c_str());
        int fd = kest::core::OpenNoFollow(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return false;
        }
        created_ = true;
        bool ok = kest::core::WriteAll(fd, content);
        ok = close(fd) == 0 && ok;
        if (!ok) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        }
        return ok;
    }

private:
    std::string path_;
    bool created_ = false;
};

// The scratch copy holding the task's section under the id's header.
bool SectionWrite(const Scratch &scratch, const char *section, const KEST_SCHED_TASK *pTask)
{
    PQLIBSZHASH hash = QLIBCSzHashAlloc(kHashSize);
    if (hash == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzHashAlloc failed." QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    bool ok = KESTSchedTaskConvertToHash(&hash, pTask) == 0;
    if (!ok) {
        QLIB_LOG(LOG_ERR, "%s:%d Init hash from task failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
    }
    int replaced = ok ? QLIBCFileSetSection(scratch.Path(), section, nullptr, hash, "%s=%s\n") : -1;
    if (ok && replaced < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Save section [%s] to [%s] failed. " QLIB_ERR_FMT, section,
                 scratch.Path(), QLIB_ERR_ARGS);
        ok = false;
    }
    if (ok && replaced == 0 && QLIBCFileAddSection(scratch.Path(), section, hash, "%s=%s\n") < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Add section [%s] to [%s] failed. " QLIB_ERR_FMT, section,
                 scratch.Path(), QLIB_ERR_ARGS);
        ok = false;
    }
    QLIBCSzHashFree(hash);
    return ok;
}

// What a task file made anew takes of the one it replaces: its mode, less
// what would let others write it, and never an owner but root.
struct stat Inherited(const struct stat &old)
{
    struct stat like = old;
    like.st_uid = geteuid();
    like.st_gid = getegid();
    like.st_mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    return like;
}

// Puts the scratch copy's content in place of a task file, keeping the
// file's mode.
bool Install(const Scratch &scratch, const std::string &content, const char *target)
{
    struct stat st = {};
    bool keep = lstat(target, &st) == 0 && S_ISREG(st.st_mode);
    struct stat like = Inherited(st);
    if (kest::scheduler::FileReplace(target, content, keep ? &like : nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " QLIB_ERR_FMT,
                 scratch.Path(), target, QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

}  // namespace

namespace kest::scheduler {

int FileReplace(const char *path, const std::string &content, const struct stat *pKeep)
{
    kest::core::ReplaceOptions options;
    options.like = pKeep;
    switch (kest::core::ReplaceFile(path, content, options)) {
    case kest::core::ReplaceStep::kDone:
        return 0;
    case kest::core::ReplaceStep::kOpen:
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        break;
    case kest::core::ReplaceStep::kWrite:
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        break;
    case kest::core::ReplaceStep::kRename:
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        break;
    }
    return -1;
}

int WorkingCopyPrepare()
{
    // The working copy lies in /tmp: only root's own file there is taken,
    // anything else is made again from the persistent copy, which puts it
    // aside.
    if (kest::base::UniqueFd(kest::core::OpenSharedRead(KEST_SCHED_TASKS_WORKING)).Valid()) {
        return 0;
    }
    if (errno != ENOENT && errno != EPERM) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    std::string content;
    struct stat persistent;
    int read = TaskFileRead(KEST_SCHED_TASKS_PERSISTENT, &content, &persistent);
    if (read <= 0) {
        return read;
    }
    struct stat like = Inherited(persistent);
    if (FileReplace(KEST_SCHED_TASKS_WORKING, content, &like) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " QLIB_ERR_FMT,
                 KEST_SCHED_TASKS_PERSISTENT, KEST_SCHED_TASKS_WORKING, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace kest::scheduler

int kestschedule_section_save(int32_t id, const KEST_SCHED_TASK *pTask)
{
    if (kest::scheduler::WorkingCopyPrepare() != 0) {
        return -1;
    }
    const std::string section = std::to_string(id);
    const bool exists = QLIBCFileExist(KEST_SCHED_TASKS_WORKING) == 1;
    if (pTask == nullptr && !exists) {
        return 0;
    }
    Scratch scratch;
    std::string content;
    struct stat st;
    if (TaskFileRead(KEST_SCHED_TASKS_WORKING, &content, &st) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " QLIB_ERR_FMT,
                 KEST_SCHED_TASKS_WORKING, scratch.Path(), QLIB_ERR_ARGS);
        return -1;
    }
    if (!scratch.Create(content)) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileTouch [%s] failed. " QLIB_ERR_FMT, scratch.Path(),
                 QLIB_ERR_ARGS);
        return -1;
    }

    if (pTask != nullptr) {
        if (!SectionWrite(scratch, section.c_str(), pTask)) {
            return -1;
        }
    } else {
        int removed = QLIBCFileRemoveSection(scratch.Path(), section.c_str());
        if (removed < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileRemoveSection [%s] from [%s] failed." QLIB_ERR_FMT,
                     section.c_str(), scratch.Path(), QLIB_ERR_ARGS);
            return -1;
        }
        if (removed == 0) {
            return 0;
        }
    }

    std::string saved;
    if (TaskFileRead(scratch.Path(), &saved, &st) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " QLIB_ERR_FMT,
                 scratch.Path(), KEST_SCHED_TASKS_PERSISTENT, QLIB_ERR_ARGS);
        return -1;
    }
    // The persistent copy first: a failure there leaves both as they were.
    if (!Install(scratch, saved, KEST_SCHED_TASKS_PERSISTENT) ||
        !Install(scratch, saved, KEST_SCHED_TASKS_WORKING)) {
        return -1;
    }
    return 1;
}
