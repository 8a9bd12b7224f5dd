/*
 * Replaces one path's entries in an exports file. Entries of other paths are copied through the
 * exportent calls into a temporary, the new rules follow as one path line, and a commit puts the
 * temporary in the file's place. Arguments and clients are checked before the lock is taken, and
 * the lock covers both the reading and the commit, so another holder's change cannot fall between
 * them. A null list, or one without rules, removes the path: its old entries are left out of the
 * copy and nothing is appended.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_replace.h"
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
        // Updated before the target is skipped: with entries for /volume1/a, /volume1/b (the
        // target) and /volume1/a again, the last one still starts a path line of its own. It is a
        // copy because the reader fills a single record over and over.
        previous = entry->szPath;
        if (QLIBCUnicodeUTF8StrCaseCmp(entry->szPath, target) == 0) {
            continue;
        }
        if ((newLine && !WritePathLine(out, entry->szPath)) || !WriteEntry(out, *entry)) {
            // The loop goes on after a failed write, so that the calls below still close the
            // reader.
            ok = false;
        }
    }
    // A null from get does not tell the end of the file from a failed read; end does, and a
    // partial copy must not replace the file.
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
        // The record points into the entry's strings, so both last for the same turn of the loop.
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
    // A target that is not a volume path is taken only as a key of the exports map.
    if (!volumePath && strcmp(szFile, KEST_NFS_EXPORTS_MAP) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters: szTarget=%s", target);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The target says which entries go, this path where the new ones stand: for a rename they are
    // /volume1/old and /volume1/new. Under a map key the list's own path is ignored and the rules
    // are written under the key itself.
    const char *path = volumePath && pExtList != nullptr ? pExtList->szPath : target;
    if (volumePath && !KESTNFSIsVolumePath(path)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters: szTarget=%s", path);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The whole list is checked before anything is written: a host such as "a b" would read back
    // as two clients.
    for (const KEST_NFS_EXT_RULE *rule = pExtList != nullptr ? pExtList->pExtRule : nullptr;
         rule != nullptr; rule = rule->pNext) {
        if (!HostIsClient(rule->szHost)) {
            QLIB_LOG(LOG_ERR, "%s:%d Bad paramters: host=%.64s", rule->szHost);
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    kest::core::LockHold lock(QLIB_LOCK_EXPORTS, QLIB_LOCK_EXCLUSIVE, kExportsLockSeconds);
    if (!lock.Held()) {
        return -1;
    }
    // The file keeps its owner and mode; a new one is 0644.
    struct stat st;
    bool existed = stat(szFile, &st) == 0;
    kest::core::ReplaceOptions options;
    options.like = existed ? &st : nullptr;
    kest::core::Replacement temp;
    if (!temp.Begin(szFile, options) || temp.Out() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to open %s, errno=%s",
                 (std::string(szFile) + ".XXXXXX").c_str(), strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // A file that does not exist yet has nothing to copy. One that exists but cannot be read ends
    // the call, since its other entries would be lost.
    if (access(szFile, R_OK) != 0) {
        if (errno != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d %s NOT found, errno=%s", szFile, strerror(errno));
            return -1;
        }
    } else if (!CopyOthers(szFile, target, temp.Out())) {
        return -1;
    }
    if (pExtList != nullptr && !AppendRules(pExtList, path, temp.Out())) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    std::string written = temp.TemporaryPath();
    kest::core::ReplaceStep step = temp.Commit();
    if (step == kest::core::ReplaceStep::kRename) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to rename %s to %s, errno=%s", written.c_str(), szFile,
                 strerror(errno));
    }
    if (step != kest::core::ReplaceStep::kDone) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
