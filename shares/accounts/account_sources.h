#ifndef KEST_SHARES_ACCOUNT_SOURCES_H
#define KEST_SHARES_ACCOUNT_SOURCES_H

// The source files a database set is built from (the account files,
// smb.conf), which others change behind the library's back. A build's
// readings of a source are hashed as they go, the stamp taken before the
// first; the set records stamp and hash, and whether the stamp proves the
// content (read a tick after the file's last change while nobody had it open
// for writing, or written by the library itself). A check compares the
// source's stamp to the nanosecond, with its size, and reads again a source
// whose recorded stamp did not prove its content or that someone holds open
// for writing now (file_stamp.h: such a writer may change it in place without
// a new stamp).

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "file_stamp.h"
#include "qlib_bdb.h"

namespace kest::shares {

// What a database records of its source.
struct SourceRecord {
    core::FileStamp stamp;
    uint64_t hash = 0;
    bool settled = false;  // the stamp stands for this content alone
    bool mixed = false;    // the build's readings differed: it proves nothing
};

// For the time of one build, the readings of the sources it names are
// followed: each stream OpenSource gives for them is hashed to its end, and
// a reading that gives other bytes or another stamp than the first leaves
// the set a record that proves nothing. Builds nest (a group build opens the
// user set, which may be built anew).
class SourceSnapshots {
public:
    explicit SourceSnapshots(std::initializer_list<const char *> paths);
    ~SourceSnapshots();
    SourceSnapshots(const SourceSnapshots &) = delete;
    SourceSnapshots &operator=(const SourceSnapshots &) = delete;

    struct Snapshot;

private:
    std::vector<Snapshot *> taken_;
};

// A stream of the source, followed when the current build names it. Null
// with errno.
FILE *OpenSource(const char *path);

// What the database built now records of the source: the current build's
// readings, a reading made within a tick of the file's change read again
// (and proved by it when it still gives the same bytes); without a reading
// by the build, the file as it is now. False with errno when the file
// cannot be read.
bool RecordSource(const char *path, SourceRecord *record);

// The record of the source a database file holds, written and read. A file
// without one (made by an older library) counts as stale.
int StoreSourceRecord(QLIBBDB *db, const SourceRecord &record);
bool LoadSourceRecord(QLIBBDB *db, SourceRecord *record);

// Whether the source, of the status `st` (taken through `fd`, open for
// reading, or -1 for a caller that may not read it), is still what the
// database's record says: true, or false when a rebuild is due.
bool SourceStillRecorded(QLIBBDB *db, const char *path, int fd, const struct stat &st);

}  // namespace kest::shares

#endif
