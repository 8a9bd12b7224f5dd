/*
 * Turns a change to a file in a share into one line of that share's file-index queue. The entry
 * point checks its arguments, then resolves each path to an absolute one and to the share that
 * holds it, and refuses a share without the file-index flag. The operation picks the letter that
 * starts the line, and paths are written relative to the share. A rename with one end in the
 * recycle bin is queued as a removal or an arrival instead.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "index_switches.h"
#include "index_paths.h"
#include "index_queues.h"
#include "kest_share.h"
#include "kest_share_index.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share-records/share_record.h"

namespace {

using kest::shares::index::InShareRecycle;
using ShareRecord = std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)>;

// The system's own files beside a share's are never queued.
const char *const kNeverQueued[] = {"/@eaDir", "/KEST@.fileindexdb", "/KEST@file_index_queue",
                                    "/.KESTPPSDB", "/.DS_Store"};

// Resolved with realpath when it can be, else as written.
std::string FIndexPathAbsolute(const char *path)
{
    std::string absolute = kest::shares::index::Absolute(path);
    if (absolute.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d Out of memory");
        return absolute;
    }
    char resolved[PATH_MAX];
    // A path that no longer exists cannot be resolved, so a deleted file is still queued under the
    // name the caller gave.
    return realpath(absolute.c_str(), resolved) != nullptr ? resolved : absolute;
}

bool FIndexPathIsEligible(const std::string &path)
{
    int number = 0;
    if (sscanf(path.c_str(), "/volume%d/", &number) != 1 || path.compare(0, 7, "/volume") != 0) {
        return false;
    }
    // "/volume1/" has 9 characters and "/volume10/" has 10, so at least one more must follow the
    // slash: the volume's root itself is refused.
    if (path.size() < (number < 10 ? 10u : 11u)) {
        return false;
    }
    // The parts are looked for anywhere in the path and also match the start of a longer name:
    // "/volume1/docs/.DS_Store2" is refused too.
    for (const char *part : kNeverQueued) {
        if (path.find(part) != std::string::npos) {
            return false;
        }
    }
    return true;
}

struct Target {
    std::string path;
    ShareRecord share{nullptr, KESTShareFree};
    bool recycle = false;

    // The path within its share.
    std::string Relative(size_t shareLength) const
    {
        // With the share at "/volume1/photo" (14 characters), "/volume1/photo/a.jpg" gives
        // "a.jpg": the extra 1 skips the slash. The share's own folder gives an empty string.
        return path.size() > shareLength ? path.substr(shareLength + 1) : "";
    }
};

int Resolve(const char *path, Target &target)
{
    target.path = FIndexPathAbsolute(path);
    if (target.path.empty() || !FIndexPathIsEligible(target.path)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KESTSHARE *share = nullptr;
    int found = KESTShareGetByAttrStr(target.path.c_str(), 1, &share);
    // The record gets its owner before the result is judged, so every return below frees it.
    target.share.reset(share);
    if (found != 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!(share->flags & KEST_SHARE_FILEINDEX)) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_INDEXED);
        return -1;
    }
    target.recycle = InShareRecycle(target.path, *share);
    return 0;
}

// The queue line of an operation, or empty for one that writes nothing.
std::string Line(int op, const std::string &path, const std::string &old)
{
    switch (op) {
    case KEST_FINDEX_OP_ADD:
        return "a:" + path + "\n";
    case KEST_FINDEX_OP_DELETE:
        return "d:" + path + "\n";
    case KEST_FINDEX_OP_MOVED_IN:
        return "A:" + path + "\n";
    case KEST_FINDEX_OP_RENAME:
        // The new path comes first, the old one last: "N:new.txt:old.txt".
        return "N:" + path + ":" + old + "\n";
    case KEST_FINDEX_OP_UPDATE:
        return "U:" + path + "\n";
    case KEST_FINDEX_OP_REMOVED:
        return "D:" + path + "\n";
    case KEST_FINDEX_OP_REBUILD:
        return "R:\n";
    default:
        return "";
    }
}

int Queue(const Target &target, int op, const std::string &path, const std::string &old = "")
{
    std::string line = Line(op, path, old);
    // An operation that Line does not know counts as success with nothing written.
    if (line.empty()) {
        return 0;
    }
    return kest::shares::index::WriteShareQueue(*target.share, line, op == KEST_FINDEX_OP_REBUILD);
}

}  // namespace

int KESTFIndexAdd(const char *szPath, const char *szPath2, int op)
{
    if (!kest::shares::index::FileIndexSupported()) {
        QLIB_ERR_SET(QLIB_ERR_INDEX_DAEMON_DOWN);
        return -1;
    }
    // A line break would make one path two queue lines.
    using kest::shares::share::HasLineBreak;
    if (szPath == nullptr || (op == KEST_FINDEX_OP_RENAME && szPath2 == nullptr) ||
        HasLineBreak(szPath) || HasLineBreak(szPath2)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Target target;
    // A rebuild needs a valid path as well, though its line holds none: the path picks the share
    // whose queue is written.
    if (Resolve(szPath, target) != 0) {
        return -1;
    }
    size_t shareLength = strlen(target.share->szPath);
    if (op != KEST_FINDEX_OP_RENAME) {
        if (target.recycle) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        return Queue(target, op, target.Relative(shareLength));
    }
    Target old;
    if (Resolve(szPath2, old) != 0) {
        return -1;
    }
    if (target.recycle && old.recycle) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The removal goes to the queue of the share the file came from, under its old path.
    if (target.recycle) {
        // Moved into the recycle bin: gone from the share's index.
        return Queue(old, KEST_FINDEX_OP_REMOVED, old.Relative(strlen(old.share->szPath)));
    }
    if (old.recycle) {
        return Queue(target, KEST_FINDEX_OP_MOVED_IN, target.Relative(shareLength));
    }
    return Queue(target, KEST_FINDEX_OP_RENAME, target.Relative(shareLength),
                 old.Relative(shareLength));
}
