#ifndef KEST_SHARES_ACCOUNT_SOURCES_H
#define KEST_SHARES_ACCOUNT_SOURCES_H

// The source files a database set is built from (the account files,
// smb.conf), which others change behind the library's back. A build reads
// each once, whole, its stamp taken before the read and the bytes hashed; the
// set records stamp and hash, and whether the stamp proves the content (read
// a tick after the file's last change, or written by the library itself). A
// check compares the source's stamp to the nanosecond, with its size, and
// reads again a source whose recorded stamp did not prove its content.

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
};

// For the time of one build, the sources it names are read once: every
// stream OpenSource gives for them is a copy of that one reading. Builds
// nest (a group build opens the user set, which may be built anew).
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

// A stream of the source as the current build read it, or of the file as it
// is when no build reads it. Null with errno.
FILE *OpenSource(const char *path);

// What the database built now records of the source: the current build's
// reading, a reading made within a tick of the file's change read again
// (and proved by it when it still gives the same bytes); without a build,
// the file as it is now. False with errno when the file cannot be read.
bool RecordSource(const char *path, SourceRecord *record);

// The record of the source a database file holds, written and read. A file
// without one (made by an older library) counts as stale.
int StoreSourceRecord(QLIBBDB *db, const SourceRecord &record);
bool LoadSourceRecord(QLIBBDB *db, SourceRecord *record);

// Whether the source, of the status `st`, is still what the database's
// record says: true, or false when a rebuild is due.
bool SourceStillRecorded(QLIBBDB *db, const char *path, const struct stat &st);

// Of the bytes of a file, to tell one content from another.
uint64_t ContentHash(const std::string &bytes);

}  // namespace kest::shares

#endif
