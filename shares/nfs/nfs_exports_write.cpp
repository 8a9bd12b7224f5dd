#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_nfs.h"
#include "nfs_entry_write.h"
#include "nfs_host.h"
#include "nfs_lock.h"
#include "nfs_rules.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_unicode.h"

namespace {

using namespace kest::shares::nfs;

// The new content beside the file, given the file's owner and mode (0644
// for a new one) and synced before it may replace the file.
class Temporary {
public:
    explicit Temporary(const std::string &file) : name_(file + "XXXXXX") {}
    ~Temporary()
    {
        if (file_ != nullptr) {
            fclose(file_);
        }
        if (!committed_ && opened_) {
            unlink(name_.data());
        }
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    bool Open()
    {
        file_ = QLIBCFileTempfileOpen(name_.data());
        opened_ = file_ != nullptr;
        return opened_;
    }
    FILE *File() const { return file_; }
    const char *Name() const { return name_.c_str(); }

    // False with errno when writing, syncing or the rename failed.
    bool Commit(const char *target)
    {
        struct stat st;
        bool existed = stat(target, &st) == 0;
        int fd = fileno(file_);
        bool ok = fflush(file_) == 0 && fchmod(fd, existed ? (st.st_mode & 07777) : 0644) == 0 &&
                  (!existed || fchown(fd, st.st_uid, st.st_gid) == 0) && fsync(fd) == 0;
        ok = fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (!ok) {
            return false;
        }
        if (rename(Name(), target) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to rename %s to %s, errno=%s", Name(), target, strerror(errno));
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    std::string name_;
    FILE *file_ = nullptr;
    bool opened_ = false;
    bool committed_ = false;
};

// Every entry of the file whose path is not the target's (ignoring case).
bool CopyOthers(const char *file, const char *target, FILE *out)
{
    KEST_NFS_SETEXPORTENT set = nullptr;
    KEST_NFS_GETEXPORTENT get = nullptr;
    KEST_NFS_ENDEXPORTENT end = nullptr;
    if (KESTNFSDlOpenFunc(&set, &get, &end) != 0) {
        return false;
    }
    set(file, "r");
    std::string previous;
    bool first = true;
    bool ok = true;
    while (KEST_NFS_EXPORTENT *entry = get(0, 1)) {
        // A new path line wherever the path changes, kept entries or not.
        bool newLine = first || previous != entry->szPath;
        first = false;
        previous = entry->szPath;
        if (QLIBCUnicodeUTF8StrCaseCmp(entry->szPath, target) == 0) {
            continue;
        }
        if ((newLine && !WritePathLine(out, entry->szPath)) || !WriteEntry(out, *entry)) {
            ok = false;
        }
    }
    if (end() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read %s", file);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        ok = false;
    }
    KESTNFSDlClose();
    return ok;
}

// The list's rules as one path line; nothing for a list without rules (a
// path line without clients would export the path to everyone).
bool AppendRules(const KEST_NFS_RULE_LIST *list, const char *path, FILE *out)
{
    if (list->pExtRule == nullptr) {
        return true;
    }
    if (!WritePathLine(out, path)) {
        return false;
    }
    for (const KEST_NFS_EXT_RULE *rule = list->pExtRule; rule != nullptr; rule = rule->pNext) {
        Entry entry = EntryOfRule(*rule, path);
        KEST_NFS_EXPORTENT record;
        ToRecord(entry, &record);
        if (!WriteEntry(out, record)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int KESTNFSExportsWrite(const char *szFile, const KEST_NFS_RULE_LIST *pTarget,
                        const KEST_NFS_RULE_LIST *pExtList)
{
    if (szFile == nullptr || szFile[0] == '\0' || pTarget == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *target = pTarget->szPath;
    bool volumePath = KESTNFSIsVolumePath(target);
    if (!volumePath && strcmp(szFile, KEST_NFS_EXPORTS_MAP) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters: szTarget=%s", target);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *path = volumePath && pExtList != nullptr ? pExtList->szPath : target;
    if (volumePath && !KESTNFSIsVolumePath(path)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters: szTarget=%s", path);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const KEST_NFS_EXT_RULE *rule = pExtList != nullptr ? pExtList->pExtRule : nullptr; rule != nullptr;
         rule = rule->pNext) {
        if (!HostIsClient(rule->szHost)) {
            QLIB_LOG(LOG_ERR, "%s:%d Bad paramters: host=%.64s", rule->szHost);
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    ExportsLock lock;
    if (!lock.Held()) {
        return -1;
    }
    Temporary temp(szFile);
    if (!temp.Open()) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to open %s, errno=%s", temp.Name(), strerror(errno));
        return -1;
    }
    if (access(szFile, R_OK) != 0) {
        if (errno != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d %s NOT found, errno=%s", szFile, strerror(errno));
            return -1;
        }
    } else if (!CopyOthers(szFile, target, temp.File())) {
        return -1;
    }
    if (pExtList != nullptr && !AppendRules(pExtList, path, temp.File())) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (!temp.Commit(szFile)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
