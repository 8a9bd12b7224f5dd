#ifndef KEST_SHARES_ACCOUNT_BUILD_H
#define KEST_SHARES_ACCOUNT_BUILD_H

// Steps the user and the group builds share.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "qlib_bdb.h"

namespace kest::shares {

// An account file read line by line.
class LineFile {
public:
    explicit LineFile(const char *path);
    ~LineFile();
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    FILE *Stream() const { return file_; }
    // The next line without its newline; false at the end or on a read error.
    bool Next(std::string &line);
    // After Next gave false: whether the whole file was read.
    bool AtEnd() const { return file_ != nullptr && feof(file_) != 0; }

private:
    FILE *file_;
    char *buffer_ = nullptr;
    size_t size_ = 0;
};

// The next free id a source file names: "#$<word>$<number>$" in a comment
// (the last one read counts) when the number lies in [low, high], else the
// highest id of the id database. Stored as a 4-byte integer under key
// (without NUL). 0 or -1 (0x0900, 0x8000, 0xB200, 0x4000, 0xB300).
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

// A source file's time as the database's sync time; a failure is logged. 0 or -1.
int StoreSyncTime(QLIBBDB *db, time_t mtime);

}  // namespace kest::shares

#endif
