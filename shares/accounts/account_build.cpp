// The build steps the user and group databases share: line files read into
// records, the next free id, the LDAP lists and the sync time.

#include "account_build.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>

#include "account_names.h"
#include "account_sources.h"
#include "account_stored_names.h"
#include "err_keeper.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "qlib_str.h"

namespace kest::shares {

namespace {

constexpr char kEventTool[] = "/usr/kest/bin/kestlogset1";
constexpr char kSetIdKey[] = "#KEST@SET@ID";

// The 4-byte integer records are little-endian, as the appliance writes them.
int SetInt(QLIBBDB *db, const char *key, uint32_t value)
{
    // Shifting the value out byte by byte gives the same record on a host of either byte order:
    // 0x01020304 is stored as 04 03 02 01.
    unsigned char stored[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return QLIBCBdbSet(db, key, strlen(key), stored, sizeof stored);
}

// The number of the last marker line, or -1 when none was read.
int64_t MarkedId(LineFile &file, const std::string &marker)
{
    // Stays -1 until a marker with a readable number turns up. Only the first '#' of a line is
    // tried, though text may stand before it. A number closed by '$' ends the scan at once; one
    // without it is kept but gives way to a later marker.
    int64_t marked = -1;
    std::string line;
    while (file.Next(line)) {
        size_t hash = line.find('#');
        if (hash == std::string::npos || line.compare(hash, marker.size(), marker) != 0) {
            continue;
        }
        const char *digits = line.c_str() + hash + marker.size();
        char *end = nullptr;
        // strtoll reports overflow only through errno, so an old value must be cleared first; end
        // == digits means there was no number at all.
        errno = 0;
        long long value = strtoll(digits, &end, 10);
        if (end == digits || errno != 0) {
            continue;
        }
        marked = value;
        if (*end == '$') {
            break;
        }
    }
    return marked;
}

// The highest id: the key of the id database's last record.
int HighestId(QLIBBDB *idDb, uint32_t &id)
{
    // Rests on the id database ordering its keys by number: in plain byte order "999" would sort
    // after "1000".
    if (QLIBCBdbCursorSetType(idDb, QLIB_BDB_CURSOR_LAST) != 0) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    void *key = nullptr;
    size_t keySize = 0;
    void *value = nullptr;
    size_t valueSize = 0;
    int rc = QLIBCBdbCursorGet(idDb, 1, &key, &keySize, &value, &valueSize);
    QLIBCBdbFree(value);
    if (rc != 0) {
        QLIBCBdbFree(key);
        QLIB_ERR_SET(QLIB_ERR_DB_GET);
        return -1;
    }
    // The key may come without a NUL, so keySize bounds the scan; the text is copied before the
    // key's buffer is freed.
    std::string text(static_cast<const char *>(key),
                     strnlen(static_cast<const char *>(key), keySize));
    QLIBCBdbFree(key);
    if (!ParseId(text, id)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

}  // namespace

LineFile::LineFile(const char *path) : file_(OpenSource(path)) {}

bool LineFile::Opened() const
{
    if (file_ == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    }
    return file_ != nullptr;
}

bool LineFile::NextRecord(std::string &line, std::vector<std::string> &fields)
{
    while (Next(line)) {
        if (!line.empty() && line[0] != '#') {
            fields = SplitFields(line, ':');
            return true;
        }
    }
    return false;
}

bool LineFile::ReadToEnd(const char *readErrorLog) const
{
    // Next gives false both at the end and on an error, and only the end-of-file flag tells them
    // apart. A file that never opened counts as unread too.
    if (file_ != nullptr && feof(file_.get()) != 0) {
        return true;
    }
    QLIBCLog(LOG_ERR, readErrorLog, QLIB_SOURCE_FILE, __LINE__, errno);
    QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
    return false;
}

int LinesByFirstField(QLIBBDB *db, const char *path, const char *seps, const char *formatErrorLog,
                      const char *readErrorLog)
{
    LineFile file(path);
    if (!file.Opened()) {
        return -1;
    }
    std::string line;
    while (file.Next(line)) {
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        size_t end = line.find_first_of(seps);
        if (end == std::string::npos) {
            QLIBCLog(LOG_ERR, formatErrorLog, QLIB_SOURCE_FILE, __LINE__, path, line.c_str());
            continue;
        }
        std::string upper;
        // The key is folded but the value keeps the line as read: with ':' among seps,
        // "bob:x:1001" goes under "BOB". A failure here ends the build, whereas a line without a
        // separator is only skipped.
        if (!UpperName(line.substr(0, end).c_str(), upper) || SetText(db, upper, line) != 0) {
            return -1;
        }
    }
    // Lines stored before a read error stay in the database, so on -1 the caller holds a partial
    // set.
    return file.ReadToEnd(readErrorLog) ? 0 : -1;
}

bool LineFile::Next(std::string &line)
{
    if (file_ == nullptr) {
        return false;
    }
    // getline may move and grow the buffer, so the pointer and size_ must stay a pair from call to
    // call; one buffer then serves the whole file.
    ssize_t length = getline(kest::base::Out(buffer_), &size_, file_.get());
    if (length < 0) {
        return false;
    }
    line.assign(buffer_.get(), static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return true;
}

int NextIdBuild(QLIBBDB *idDb, const char *source, const char *word, uint32_t low, uint32_t high,
                const char *key)
{
    std::string marker = std::string("#$") + word + "$";
    LineFile file(source);
    if (!file.Opened()) {
        return -1;
    }
    int64_t marked = MarkedId(file, marker);
    uint32_t id = 0;
    // Compared as 64-bit values, so the -1 for no marker fails even when low is 0. With low 1000
    // and high 2000, a marked 1500 is taken, while 2500 falls back to the highest id.
    if (marked >= low && marked <= high) {
        id = static_cast<uint32_t>(marked);
    } else if (HighestId(idDb, id) != 0) {
        return -1;
    }
    if (SetInt(idDb, key, id) != 0) {
        QLIB_ERR_SET(QLIB_ERR_DB_PUT);
        return -1;
    }
    return 0;
}

int LdapListBuild(QLIBBDB *nameDb, const LdapList &list)
{
    // Without the binding this is a success that leaves the name database untouched.
    if (QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "ldapbinded", "yes", 0) != 1) {
        return 0;
    }
    LineFile file(list.path);
    if (!file.Opened()) {
        QLIBCLog(LOG_ERR, list.openFailedLog, QLIB_SOURCE_FILE, __LINE__, list.path);
        return -1;
    }
    int taken = 0;
    std::string line;
    while (file.Next(line)) {
        // Searching from the right keeps colons inside the name: "a:b:5" gives "a:b".
        size_t colon = line.rfind(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        std::string upper;
        if (!UpperName(name.c_str(), upper)) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            return -1;
        }
        char *value = QLIBCStrGet(list.valueFormat, name.c_str());
        if (value == nullptr) {
            return -1;
        }
        int stored = SetText(nameDb, upper, value);
        // Freed before the result is looked at, so the failure path does not leak it.
        QLIBCStrFree(value);
        if (stored != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbSet() failed! kesterr=0x%04X", QLIBCErrGet());
            return -1;
        }
        StoredNames::Note(nameDb, upper, name);
        ++taken;
    }
    // An empty list is logged but is no failure: the sync time is still set and 0 returned.
    if (taken == 0) {
        QLIBCLog(LOG_ERR, list.nothingLog, QLIB_SOURCE_FILE, __LINE__);
    }
    QLIBCBdbFileSyncTimeSet(nameDb, list.path);
    return 0;
}

void LogLdapListFailure()
{
    // The result is dropped, so an event that could not be sent does not reach the caller.
    QLIBCProcExec(kEventTool, "sys", "err", "0x1180050A", nullptr);
}

int StoreSetId(QLIBBDB *db)
{
    unsigned char random[16];
    // Fewer bytes than asked for count as failure, or the identity would include uninitialised
    // memory.
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        QLIB_LOG(LOG_ERR, "%s:%d no random bytes for the set's identity, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    static const char digits[] = "0123456789abcdef";
    std::string id;
    // High half first: 0xa7 becomes "a7", and the 16 bytes make 32 characters.
    for (unsigned char byte : random) {
        id += digits[byte >> 4];
        id += digits[byte & 15];
    }
    if (SetText(db, kSetIdKey, id) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbSet() failed! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

int StoreSyncTime(QLIBBDB *db, time_t mtime)
{
    // The sync time is kept as an int, the type CheckSources also casts a source's time to before
    // comparing.
    if (QLIBCBdbConfSyncTimeSet(db, static_cast<int>(mtime)) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbConfSyncTimeSet() failed!! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

int StoreSourceSync(QLIBBDB *db, const char *source, const time_t *mtime)
{
    SourceRecord record;
    if (!RecordSource(source, &record)) {
        QLIB_LOG(LOG_ERR, "%s:%d stat [%s] failed!! errno=%d/%m", source, errno);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    // A caller's mtime replaces only the sync time; the record keeps the stamp just read.
    // CheckSources tests both, so a database with the time but no matching record is rebuilt.
    if (StoreSyncTime(db, mtime != nullptr ? *mtime : static_cast<time_t>(record.stamp.mtimeSec)) !=
        0) {
        return -1;
    }
    if (StoreSourceRecord(db, record) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbConfSyncTimeSet() failed!! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace kest::shares
