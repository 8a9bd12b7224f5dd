// The task files: the working copy every read uses, the persistent copy
// beside the system's settings, and the scratch copy one save works on.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "backend_kestschedule.h"
#include "file_io.h"
#include "file_replace.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "unique_fd.h"

namespace {

constexpr int kHashSize = 1024;

// The whole content of an open task file into *content. False with
// QLIB_ERR_READ_FAILED.
bool ContentOf(int fd, const struct stat &st, std::string *content)
{
    try {
        // Grown block by block, a large file would be copied into ever new
        // memory, each page of it a fault.
        content->reserve(static_cast<size_t>(st.st_size));
        if (kest::core::ReadAll(fd, content)) {
            return true;
        }
    } catch (const std::bad_alloc &) {
        // A list cut here would lose tasks.
    }
    QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
    return false;
}

// The persistent copy's content, never through a link nor waiting on
// anything but a file in its place. A missing file reads as empty. 1, 0
// missing, or -1 with QLIB_ERR_OPEN_FAILED.
int TaskFileRead(const char *path, std::string *content, struct stat *pStat)
{
    kest::base::UniqueFd fd(kest::core::OpenRegularNoFollow(path, O_RDONLY));
    if (!fd.Valid() && errno == ENOENT) {
        return 0;
    }
    if (!fd.Valid() || fstat(fd.Get(), pStat) != 0 || !ContentOf(fd.Get(), *pStat, content)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    return 1;
}

// The scratch copy of one save: a file of root's alone under a name nobody
// can take in advance, removed with the object.
class Scratch {
public:
    Scratch() = default;
    ~Scratch()
    {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    const char *Path() const
    {
        return path_.empty() ? KEST_SCHED_TASKS_SCRATCH "XXXXXX" : path_.c_str();
    }

    // A new file holding content.
    bool Create(const std::string &content)
    {
        kest::base::UniqueFd fd(kest::core::MakeSharedScratch(KEST_SCHED_TASKS_SCRATCH, &path_));
        if (!fd.Valid()) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return false;
        }
        if (!kest::core::WriteAll(fd.Get(), content) || close(fd.Release()) != 0) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return false;
        }
        return true;
    }

    // What the section functions left in it.
    bool Read(std::string *content) const
    {
        if (!kest::core::ReadShared(path_.c_str(), content)) {
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            return false;
        }
        return true;
    }

private:
    std::string path_;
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

// Puts the scratch copy's content in place of a task file, as *pLike says.
bool Install(const Scratch &scratch, const std::string &content, const char *target,
             const struct stat *pLike)
{
    if (kest::scheduler::FileReplace(target, content, pLike) != 0) {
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

int WorkingCopyLoad(std::string *pContent, mode_t *pMode)
{
    pContent->clear();
    struct stat st;
    // The working copy lies in /tmp: what was judged root's own is what is
    // read, through the same descriptor. Root makes it whole under one name:
    // a second name could be any file of root's, which a save would copy
    // into the persistent copy for everyone to read.
    kest::base::UniqueFd fd(kest::core::OpenSharedRead(KEST_SCHED_TASKS_WORKING));
    if (fd.Valid() && fstat(fd.Get(), &st) != 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (fd.Valid() && st.st_nlink == 1) {
        if (!ContentOf(fd.Get(), st, pContent)) {
            return -1;
        }
        *pMode = st.st_mode & 07777;
        return 1;
    }
    if (fd.Valid()) {
        errno = EPERM;
    }
    if (errno != ENOENT && errno != EPERM) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // Anything else there is no working copy: it is made again from the
    // persistent one, which puts what stood there aside.
    int read = TaskFileRead(KEST_SCHED_TASKS_PERSISTENT, pContent, &st);
    if (read <= 0) {
        return read;
    }
    struct stat like = Inherited(st);
    if (FileReplace(KEST_SCHED_TASKS_WORKING, *pContent, &like) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " QLIB_ERR_FMT,
                 KEST_SCHED_TASKS_PERSISTENT, KEST_SCHED_TASKS_WORKING, QLIB_ERR_ARGS);
        return -1;
    }
    *pMode = like.st_mode & 07777;
    return 1;
}

}  // namespace kest::scheduler

int kestschedule_section_save(int32_t id, const KEST_SCHED_TASK *pTask)
{
    // One reading of the working copy: what the save starts from is what
    // was judged root's own, whatever stands at the name afterwards.
    std::string content;
    mode_t workingMode = 0;
    const int loaded = kest::scheduler::WorkingCopyLoad(&content, &workingMode);
    if (loaded < 0) {
        return -1;
    }
    if (pTask == nullptr && loaded == 0) {
        return 0;
    }
    const std::string section = std::to_string(id);
    Scratch scratch;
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
    if (!scratch.Read(&saved)) {
        QLIB_LOG(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " QLIB_ERR_FMT,
                 scratch.Path(), KEST_SCHED_TASKS_PERSISTENT, QLIB_ERR_ARGS);
        return -1;
    }
    // Each copy keeps its mode; a working copy made anew takes the
    // persistent one's.
    struct stat st = {};
    const bool kept = lstat(KEST_SCHED_TASKS_PERSISTENT, &st) == 0 && S_ISREG(st.st_mode);
    struct stat persistent = Inherited(st);
    struct stat working = persistent;
    working.st_mode = loaded == 1 ? workingMode : kept ? persistent.st_mode : 0644;
    // The persistent copy first: a failure there leaves both as they were.
    if (!Install(scratch, saved, KEST_SCHED_TASKS_PERSISTENT, kept ? &persistent : nullptr) ||
        !Install(scratch, saved, KEST_SCHED_TASKS_WORKING, &working)) {
        return -1;
    }
    return 1;
}
