// Queuing a file change for the media-index daemon.

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "index_switches.h"
#include "index_paths.h"
#include "index_queues.h"
#include "kest_share.h"
#include "kest_share_index.h"
#include "metadata/ea_place.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "service_share_lookups.h"
#include "share-records/share_record.h"
#include "text_lines.h"

namespace {

// The closing slash is part of the match, so "/var/services/homes" by itself is not resolved.
constexpr char kHomesLink[] = "/var/services/homes/";

// The components of an absolute path.
std::vector<std::string> Components(const std::string &path)
{
    return kest::core::Split(path.substr(1), "/", kest::core::EmptyFields::kKeep);
}

// Paths through the homes' service link are resolved onto the homes share;
// every other path is taken as written.
std::string IndexPathCanonical(const char *path)
{
    std::string absolute = kest::shares::index::Absolute(path);
    if (absolute.compare(0, sizeof kHomesLink - 1, kHomesLink) == 0) {
        char resolved[PATH_MAX];
        if (realpath(absolute.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return absolute;
}

// A user's own photo and music folders are indexed when the user's personal
// library of that kind is switched on.
bool IndexHomesSubdirCheck(const std::string &path)
{
    KEST_HOME_CHECK_RESULT *home = nullptr;
    int in = kest::shares::services::KESTServiceHomePathCheck(path.c_str(), 0, 0, &home);
    // The kind is copied out because the record is freed before the result is judged.
    int kind = home != nullptr ? home->home_kind : 0;
    free(home);
    if (in != 1) {
        return false;
    }
    // volume, "homes", then one folder of a local user or three of another's.
    size_t folder = kind == KEST_HOME_KIND_LOCAL ? 3 : 5;
    std::vector<std::string> components = Components(path);
    // "/volume1/homes/ann/photo" has 4 components, so a local user's folder 3 exists and is
    // "photo". The home itself has only 3 and is not indexed, nor is anything beside the two
    // folders checked below.
    if (components.size() <= folder) {
        return false;
    }
    const std::string &name = components[folder];
    if (strcasecmp(name.c_str(), "photo") == 0) {
        return QLIBCFileCheckKeyValue("/var/packages/Lumenshelf/etc/settings.conf",
                                      "runpersonallumenshelf", "yes", 0) == 1;
    }
    if (strcasecmp(name.c_str(), "music") == 0) {
        return QLIBCFileCheckKeyValue("/var/packages/Tunecrate/etc/audio.conf",
                                      "enable_personal_library", "yes", 0) == 1;
    }
    return false;
}

// What the index needs to know of a path, from one lookup of its share:
// whether it lies in its share's recycle bin, and whether it is indexed
// (never in a recycle bin).
struct IndexPathFacts {
    bool recycle = false;
    bool indexed = false;
};

// A path in no known share is neither recycled nor, outside the homes, indexed. The share's record
// is freed as soon as both answers are drawn from it.
IndexPathFacts IndexPathFactsOf(const std::string &path)
{
    IndexPathFacts facts;
    KESTSHARE *share = nullptr;
    const bool found = KESTShareGetByAttrStr(path.c_str(), 1, &share) == 0;
    facts.recycle = found && kest::shares::share::InShareRecycle(path.c_str(), *share);
    const bool mediaIndex = found && (share->flags & KEST_SHARE_MEDIAINDEX);
    KESTShareFree(share);
    if (facts.recycle) {
        return facts;
    }
    if (path.compare(0, 7, "/volume") == 0) {
        std::vector<std::string> components = Components(path);
        // Under homes the share's own media flag is not used: the user's personal library settings
        // decide alone.
        if (components.size() > 1 && strcasecmp(components[1].c_str(), "homes") == 0) {
            facts.indexed = IndexHomesSubdirCheck(path);
            return facts;
        }
    }
    facts.indexed = mediaIndex;
    return facts;
}

// For adding, deleting and renaming, a small letter means a file and a capital a directory. Null
// marks an operation the queue has no letter for.
const char *Letters(int op)
{
    switch (op) {
    case KEST_INDEX_OP_ADD_FILE:
        return "a";
    case KEST_INDEX_OP_DEL_FILE:
        return "d";
    case KEST_INDEX_OP_ADD_DIR:
        return "A";
    case KEST_INDEX_OP_RENAME_FILE:
        return "n";
    case KEST_INDEX_OP_DEL_DIR:
        return "D";
    case KEST_INDEX_OP_O:
        return "O";
    case KEST_INDEX_OP_o:
        return "o";
    case KEST_INDEX_OP_REBUILD:
        return "R";
    case KEST_INDEX_OP_RENAME_DIR:
        return "N";
    default:
        return nullptr;
    }
}

bool IsRename(int op)
{
    return op == KEST_INDEX_OP_RENAME_FILE || op == KEST_INDEX_OP_RENAME_DIR;
}

// Builds "letter:path", with "tag:flag:" in front when a tag is given and ":old" behind for a
// rename. Tag "t", flag 1 and a renamed file give
// "t:1:n:/volume1/photo/b.jpg:/volume1/photo/a.jpg". A rename needs a non-null old path; for other
// operations it is ignored.
int IndexQueueLineWrite(int op, const std::string &path, const char *old, const char *tag, int flag)
{
    const char *letters = Letters(op);
    if (letters == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d unsupported mode: %d, path: %s", op, path.c_str());
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string line;
    if (tag != nullptr) {
        line = std::string(tag) + ":" + std::to_string(flag) + ":";
    }
    line += std::string(letters) + ":" + path;
    if (IsRename(op)) {
        line += std::string(":") + old;
    }
    return kest::shares::index::WriteMediaQueue(line + "\n");
}

bool IsDirectory(const struct stat &st)
{
    return S_ISDIR(st.st_mode);
}

// Queues a rename according to where its two ends lie. The new path must exist by now, since the
// entry found there tells file from directory; the old path is not looked at on disk.
int Rename(const std::string &path, const std::string &old, const char *tag, int flag)
{
    const IndexPathFacts pathFacts = IndexPathFactsOf(path);
    const IndexPathFacts oldFacts = IndexPathFactsOf(old);
    const bool pathIndexed = pathFacts.indexed;
    const bool oldIndexed = oldFacts.indexed;
    // Judged before the stat, so a rename that does not concern the index succeeds even when the
    // new path is missing.
    if (!pathIndexed && !oldIndexed) {
        return 0;
    }
    // The entry itself in its share: a link there is no folder of the share's.
    struct stat st;
    if (!kest::shares::ea::StatAtPath(path.c_str(), &st)) {
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    bool directory = IsDirectory(st);
    // Moved into the recycle bin: the index is told that the old path is deleted.
    if (oldIndexed && pathFacts.recycle) {
        return IndexQueueLineWrite(directory ? KEST_INDEX_OP_DEL_DIR : KEST_INDEX_OP_DEL_FILE, old,
                                   nullptr, tag, flag);
    }
    // Moved out of the recycle bin: the index never held the old path, so the new one is added.
    if (pathIndexed && oldFacts.recycle) {
        return IndexQueueLineWrite(directory ? KEST_INDEX_OP_ADD_DIR : KEST_INDEX_OP_ADD_FILE, path,
                                   nullptr, tag, flag);
    }
    // One indexed end is enough to get here: a move between an indexed and an unindexed share is
    // queued as a rename with both paths.
    return IndexQueueLineWrite(directory ? KEST_INDEX_OP_RENAME_DIR : KEST_INDEX_OP_RENAME_FILE,
                               path, old.c_str(), tag, flag);
}

// An existing path is queued in its canonical form, and only when it is indexed. One that cannot
// be found is queued just as the caller wrote it, without the index check.
int Rebuild(const char *given, const std::string &path, const char *tag, int flag)
{
    struct stat st;
    std::string queued = given;
    if (kest::shares::ea::StatAtPath(path.c_str(), &st)) {
        if (!IndexPathFactsOf(path).indexed) {
            return 0;
        }
        queued = path;
    }
    // A repeated rebuild is an error to the caller here, while a share's file-index queue takes a
    // repeat as success.
    if (kest::shares::index::MediaRebuildQueued(queued)) {
        QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
        return -1;
    }
    return IndexQueueLineWrite(KEST_INDEX_OP_REBUILD, queued, nullptr, tag, flag);
}

}  // namespace

int KESTIndexAddEx(const char *szPath, const char *szPath2, int op, const char *szTag, int flag)
{
    // A model without media indexing reports success, so callers need not check for support first.
    if (!kest::shares::index::MediaIndexSupported()) {
        return 0;
    }
    using kest::shares::share::HasLineBreak;
    // The queue holds one record to a line, so a line break in the paths or the tag would split it
    // in two.
    if (szPath == nullptr || (IsRename(op) && szPath2 == nullptr) || HasLineBreak(szPath) ||
        HasLineBreak(szPath2) || HasLineBreak(szTag)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = IndexPathCanonical(szPath);
    // Comes before the test for an empty path, because a rebuild can fall back on the text it was
    // given.
    if (op == KEST_INDEX_OP_REBUILD) {
        return Rebuild(szPath, path, szTag, flag);
    }
    if (path.empty()) {
        return 0;
    }
    // These two are queued without asking whether the path is indexed.
    if (op == KEST_INDEX_OP_O || op == KEST_INDEX_OP_o) {
        return IndexQueueLineWrite(op, path, nullptr, szTag, flag);
    }
    // Handled before the check below, which looks at one path only: a rename also counts when just
    // its old path is indexed.
    if (IsRename(op)) {
        std::string old = IndexPathCanonical(szPath2);
        return old.empty() ? 0 : Rename(path, old, szTag, flag);
    }
    if (!IndexPathFactsOf(path).indexed) {
        return 0;
    }
    return IndexQueueLineWrite(op, path, szPath2, szTag, flag);
}
