#ifndef KEST_SHARES_ACCOUNT_DB_SET_H
#define KEST_SHARES_ACCOUNT_DB_SET_H

// What the user and the group databases share: a set of database files named
// by a base and a suffix each, opened, built under temporary names of their
// own, made live by renames and checked for staleness the same way. A kind
// of set describes its files, sources and handle; the functions here do the
// rest.

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "qlib_bdb.h"

namespace kest::shares {

inline constexpr size_t kMaxSetFiles = 6;

struct DbFile {
    const char *suffix;
    int dup;      // duplicate keys
    mode_t mode;  // what the file may show: the password files are root's alone
};

// A source file whose time the database at `file` records and is compared with.
struct DbSource {
    const char *path;
    size_t file;
};

struct DbSet {
    const char *liveBase;
    const char *tempBase;  // a build's file adds its suffix and a random tail
    const DbFile *files;   // in the order of opening and checking
    size_t count;
    const size_t *renameOrder;  // indexes into files
    const DbSource *sources;    // compared with the set's sync times, in order
    size_t sourceCount;
    bool raiseEuidForRename;
    const char *notReadyLog;       // "%s:%d ... still not ready after rebuild"
    bool checkAfterRebuild;        // the default open checks a set it just rebuilt
    const char *rebuildFailedLog;  // "%s:%d ...Rebuild failed, kesterr=0x%04X"
    const char *reopenFailedLog;   // with the code, or null

    // The handle: allocation (null on failure, coded), its slot of file i, release.
    void *(*alloc)();
    QLIBBDB **(*slot)(void *handle, size_t file);
    void (*free)(void *handle);
    int (*build)(void *handle);

    // The lock guarding the set, whose change generation (change_generation.h)
    // a rebuild tells begun before its first file takes a live name and done
    // after the last.
    unsigned lockBit = 0;
    // A handle of the live set before its files are opened (false: it cannot
    // be opened, the code set), and any handle before they are closed; or
    // null. A set whose live handles keep pages by the generation is never
    // replaced while its change cannot be told.
    bool (*liveOpening)(void *handle) = nullptr;
    void (*closing)(void *handle) = nullptr;

    // The set whose answers a build takes, or null: what the build took of
    // it (the text that set's first file holds under `builtFromMark`) is
    // recorded under `builtFromKey` in this set's file `builtFromFile`, and a
    // check that finds another text there now rebuilds this set.
    const DbSet &(*builtFrom)() = nullptr;
    const char *builtFromKey = nullptr;
    size_t builtFromFile = 0;
    const char *builtFromMark = nullptr;

    // How a check of another set reads this one, when not by a fresh open:
    // a handle checked as OpenDefaultSet checks it (null on failure), and
    // its giving back.
    void *(*takeChecked)() = nullptr;
    void (*giveBack)(void *handle) = nullptr;
};

// A live file of a set, in /tmp: written in place, it is taken only as root's
// own file with one name (anything else, *pTrusted false, counts as missing,
// to be built again: the new file takes its name and puts it aside), and the
// database opened (read-only, or read-write where the caller may) must be
// the very file judged. Null with the code set when it cannot be opened
// (QLIB_ERR_ACCESS_DENIED a file this caller may not read, *pTrusted true).
QLIBBDB *OpenLiveDb(const std::string &path, const DbFile &file, bool readOnly, bool *pTrusted);

// Closes every open database of the handle and frees it.
void CloseSet(const DbSet &set, void *handle);
// KESTUserDBOpen and KESTGroupDBOpen.
int OpenSet(const DbSet &set, void **pHandle, const char *base);
// KESTUserDBOpenFile and KESTGroupDBOpenFile.
int OpenSetFile(const DbSet &set, void **pHandle, const char *base);
// KESTUserDBRebuild and KESTGroupDBRebuild, without the failure code of a
// failed build (the callers' own).
int RebuildSet(const DbSet &set);
// The file a handle's database holds open, as its descriptor showed it.
struct HeldFile {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};
// The files of every database of the handle, for a later check of the
// same handle (an open descriptor's file never changes).
void HeldFilesOf(const DbSet &set, void *handle, HeldFile (&files)[kMaxSetFiles]);

// KESTUserDBCheckAndRebuild and KESTGroupDBCheckAndRebuild; `held`, when
// given, what HeldFilesOf found for this very handle.
int CheckAndRebuildSet(const DbSet &set, void **pHandle, const HeldFile *held = nullptr);
// KESTUserDBOpenDefault and KESTGroupDBOpenDefault.
void *OpenDefaultSet(const DbSet &set);

// Runs op on a copy of the caller's typed handle as void *, and hands back
// what op left there.
template <class Handle, class Op>
int OnHandle(Handle **ppDb, Op op)
{
    void *handle = *ppDb;
    int rc = op(&handle);
    *ppDb = static_cast<Handle *>(handle);
    return rc;
}

// True when every database of the handle is open.
bool SetComplete(const DbSet &set, void *handle);

}  // namespace kest::shares

#endif
