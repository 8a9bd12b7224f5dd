#ifndef KEST_SHARES_ACCOUNT_BUILD_H
#define KEST_SHARES_ACCOUNT_BUILD_H

// Steps the user and the group builds share.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "owned_ptr.h"
#include "qlib_bdb.h"

namespace kest::shares {

// An account file read line by line.
class LineFile {
public:
    explicit LineFile(const char *path);
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;

    // Whether the file could be opened: false with QLIB_ERR_OPEN_FAILED.
    bool Opened() const;
    // The next line without its newline; false at the end or on a read error.
    bool Next(std::string &line);
    // The next line that is neither empty nor a comment, and its ":" fields.
    bool NextRecord(std::string &line, std::vector<std::string> &fields);
    // After Next gave false: whether the whole file was read; false with
    // QLIB_ERR_READ_FAILED after logging readErrorLog
    // ("%s:%d ... errno=%d/%m").
    bool ReadToEnd(const char *readErrorLog) const;

private:
    base::UniqueFile file_;
    // Declared after the file, so freed before it closes.
    base::MallocPtr<char> buffer_;
    size_t size_ = 0;
};

// Every line of a file but comments under its upper-cased first field (the
// text before one of seps), the line with its NUL as the value. A line
// without a separator is logged with formatErrorLog ("%s:%d %s format error,
// ... = %s": the file and the line) and skipped. 0 or -1.
int LinesByFirstField(QLIBBDB *db, const char *path, const char *seps, const char *formatErrorLog,
                      const char *readErrorLog);

// The next free id a source file names: "#$<word>$<number>$" in a comment
// (the last one read counts) when the number lies in [low, high], else the
// highest id of the id database. Stored as a 4-byte integer under key
// (without NUL). 0 or -1 (QLIB_ERR_OPEN_FAILED, QLIB_ERR_GENERAL,
// QLIB_ERR_DB_GET, QLIB_ERR_BAD_FORMAT, QLIB_ERR_DB_PUT).
int NextIdBuild(QLIBBDB *idDb, const char *source, const char *word, uint32_t low, uint32_t high,
                const char *key);

// The names of an LDAP list (the text before each line's last ":") into the
// name database, when the appliance is bound to LDAP.
struct LdapList {
    const char *path;
    const char *valueFormat;  // from the name: "%s:x:-1:-1:::"
    const char *openFailedLog;
    const char *nothingLog;
};
int LdapListBuild(QLIBBDB *nameDb, const LdapList &list);

// The system event of a failed LDAP list build.
void LogLdapListFailure();

// The identity of one build of a set, which no other build has: random
// bytes under "#KEST@SET@ID" in the file that holds them (the user set's name
// file). 0 or -1.
int StoreSetId(QLIBBDB *db);

// A source file's time as the database's sync time; a failure is logged. 0 or -1.
int StoreSyncTime(QLIBBDB *db, time_t mtime);
// What the database was built from: the source's time as its sync time (its
// time as `mtime` gives it, else as the build read it) and the source's
// record (account_sources.h); a failure is logged. 0 or -1.
int StoreSourceSync(QLIBBDB *db, const char *source, const time_t *mtime = nullptr);

}  // namespace kest::shares

#endif
