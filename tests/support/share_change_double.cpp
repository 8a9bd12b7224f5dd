/*
 * Stands in for the calls that create, delete and move shares: each notes its accepted arguments
 * as a text line in gCalls, then edits smb.conf or the folders directly. Tests read the lines
 * through ShareChangeCalls and pick a share whose creation fails with FailShareSet. Both are
 * process-wide state that nothing here resets.
 */
#include "share_change_double.h"

#include <cstdio>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include "appliance.h"
#include "kest_fs.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_proc.h"

namespace kest::test {

namespace {

std::vector<std::string> gCalls;
std::string gFailing;

// smb.conf rewritten with a later time, so that the share database follows.
void RewriteConf(const std::string &content)
{
    struct stat st;
    // Taken before the write, which sets the time to now. Adding a second makes two rewrites
    // within one second still differ: 1600000000 becomes 1600000001.
    time_t when = stat(KEST_SMB_CONF, &st) == 0 ? st.st_mtime + 1 : 1600000000;
    WriteFile(KEST_SMB_CONF, content);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, KEST_SMB_CONF, times, 0);
}

// smb.conf without the section of a name (any case).
std::string WithoutSection(const std::string &name)
{
    std::string kept;
    bool skipping = false;
    for (const std::string &line : FileLines(KEST_SMB_CONF)) {
        if (!line.empty() && line[0] == '[') {
            // Each header line decides anew, so skipping ends at the next section. The whole line
            // must match: for "data", "[Data]" goes but "[data] " with a trailing blank stays.
            skipping = strcasecmp(line.c_str(), ("[" + name + "]").c_str()) == 0;
        }
        if (!skipping) {
            kept += line + "\n";
        }
    }
    return kept;
}

}  // namespace

std::vector<std::string> ShareChangeCalls()
{
    return gCalls;
}

void FailShareSet(const std::string &name)
{
    gFailing = name;
}

}  // namespace kest::test

int KESTShareSet(const char *szOldName, KESTSHARE *pShare, const KEST_COPY_OPTION *)
{
    using namespace kest::test;
    if (pShare == nullptr || szOldName != nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Noted before the failures below, so a refused creation is listed too.
    gCalls.push_back(std::string("KESTShareSet ") + pShare->szName + " " + pShare->szPath + " " +
                     std::to_string(pShare->accessType) + " [" + pShare->szReadList + "] [" +
                     pShare->szWriteList + "]");
    if (gFailing == pShare->szName) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
        return -1;
    }
    KESTSHARE *existing = nullptr;
    bool exists = KESTShareGet(pShare->szName, &existing) == 0;
    KESTShareFree(existing);
    if (exists) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_DB_SET);
        return -1;
    }
    RewriteConf(ReadFile(KEST_SMB_CONF) + "[" + pShare->szName + "]\n\tpath=" + pShare->szPath +
                "\n\tcomment=" + pShare->szComment + "\n");
    // The section is already written here, so it stays when making the folder fails.
    return KESTFSMkdirP(pShare->szPath, nullptr, 0, 1024, 100, 0777);
}

int KESTShareDelete(const char **rgszNames, int count, int cleanData, QLIBMRESULT **ppResult)
{
    using namespace kest::test;
    // The caller must pass an allocated result, though nothing is stored in it.
    if (rgszNames == nullptr || count < 0 || ppResult == nullptr || *ppResult == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        gCalls.push_back(std::string("KESTShareDelete ") + rgszNames[i] + " " +
                         std::to_string(cleanData));
        char path[4096];
        // The path is looked up while the section still stands, since the rewrite below removes
        // it.
        if (cleanData == 1 && KESTSharePathGet(rgszNames[i], path, sizeof path) == 0) {
            QLIBCProcExec("/bin/rm", "-rf", path, nullptr, nullptr);
        }
        RewriteConf(WithoutSection(rgszNames[i]));
    }
    return 0;
}

int KESTShareMove(const char *szOldPath, const char *szNewPath, int step, const KEST_COPY_OPTION *)
{
    using namespace kest::test;
    gCalls.push_back(std::string("KESTShareMove ") + szOldPath + " " + szNewPath + " " +
                     std::to_string(step));
    if (step != KEST_SHARE_MOVE_ALL) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The data ends at the new path, the old one is gone: as "@tmp" leaves it.
    std::string tmp = std::string(szNewPath) + ".moving";
    // Copied beside the target first, so a failed copy leaves both the old data and the target in
    // place. The target goes before the rename, which cannot replace a filled folder; the old path
    // goes last.
    if (QLIBCProcExec("/bin/cp", "-a", szOldPath, tmp.c_str(), nullptr) != 0 ||
        QLIBCProcExec("/bin/rm", "-rf", szNewPath, nullptr, nullptr) != 0 ||
        rename(tmp.c_str(), szNewPath) != 0 ||
        QLIBCProcExec("/bin/rm", "-rf", szOldPath, nullptr, nullptr) != 0) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    return 0;
}
