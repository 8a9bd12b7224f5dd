// A domain list kind's database: a table for each trusted domain, filled from
// its list file in a temporary database that then replaces the live one.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "domain_list_kind.h"
#include "domain/domain_parse.h"
#include "file_sync.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"
#include "wini_domain_list.h"

using namespace kest::services;

namespace {

struct Finalize {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Rows a statement inserts at once; the rest go one by one. Either way each
// row is its own insert, in the list's order, as one statement per name gave.
constexpr size_t kRowsAtOnce = 100;

// Taken only as the build uses it.
constexpr int kCacheKiB = 16 << 10;

class Database {
public:
    explicit Database(const std::string &path)
    {
        // One thread uses the connection: its calls need no lock of their own.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            QLIB_LOG(LOG_ERR, "%s:%d Can't open database: %s",
                     db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Database() { Close(); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool Open() const { return db_ != nullptr; }
    bool Close()
    {
        bool closed = db_ == nullptr || sqlite3_close(db_) == SQLITE_OK;
        db_ = nullptr;
        return closed;
    }
    // One statement, formatted by SQLite with its %Q quoting, without a
    // length limit.
    template <typename... Args>
    bool Run(const char *format, Args... args)
    {
        char *sql = sqlite3_mprintf(format, args...);
        if (sql == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return false;
        }
        char *error = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        sqlite3_free(sql);
        if (rc != SQLITE_OK) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            QLIB_LOG(LOG_ERR, "%s:%d SQL error: %s", error != nullptr ? error : sqlite3_errstr(rc));
        }
        sqlite3_free(error);
        return rc == SQLITE_OK;
    }
    // A statement with "?" for its values, formatted as Run's, made once and
    // run for many rows: parsing the SQL again for every name would cost more
    // than the rows. Null on failure (logged).
    template <typename... Args>
    Statement Prepare(const char *format, Args... args)
    {
        char *sql = sqlite3_mprintf(format, args...);
        if (sql == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        sqlite3_free(sql);
        if (rc != SQLITE_OK) {
            Failed(rc);
            sqlite3_finalize(statement);
            return nullptr;
        }
        return Statement(statement);
    }
    // The statement with the texts bound in order (each up to a NUL, as a
    // statement's text would hold it), run and reset for the next.
    bool Step(sqlite3_stmt *statement, const std::string *texts, size_t count)
    {
        int rc = SQLITE_OK;
        for (size_t i = 0; i < count && rc == SQLITE_OK; ++i) {
            rc = sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1,
                                   SQLITE_STATIC);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
        }
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_OK) {
            Failed(rc);
            return false;
        }
        return true;
    }

private:
    void Failed(int rc)
    {
        QLIB_ERR_SET(rc == SQLITE_NOMEM ? QLIB_ERR_OUT_OF_MEMORY : QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d SQL error: %s", sqlite3_errmsg(db_));
    }

    sqlite3 *db_ = nullptr;
};

// The names of a list file: each line without its last two characters
// (the listing tool ends every name with two), lines that begin with a line
// end skipped.
bool AddTable(Database &db, const std::string &domainName, const std::string &listFile)
{
    FILE *file = fopen(listFile.c_str(), "r");
    if (file == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    std::string index = domainName + "_Index";
    bool ok = db.Run("BEGIN TRANSACTION;") &&
              db.Run("CREATE TABLE %Q(Id INTEGER PRIMARY KEY,Name VARCHAR(20) COLLATE NOCASE);",
                     domainName.c_str());
    std::string rows = "INSERT INTO %Q ('Id', 'Name') VALUES (null, ?)";
    for (size_t i = 1; i < kRowsAtOnce; ++i) {
        rows += ",(null, ?)";
    }
    Statement many = ok ? db.Prepare((rows + ";").c_str(), domainName.c_str()) : nullptr;
    Statement one =
        many ? db.Prepare("INSERT INTO %Q ('Id', 'Name') VALUES (null, ?);", domainName.c_str())
             : nullptr;
    ok = ok && one != nullptr;
    std::vector<std::string> names(kRowsAtOnce);
    size_t pending = 0;
    char *line = nullptr;
    size_t size = 0;
    ssize_t length;
    while (ok && (length = getline(&line, &size, file)) >= 0) {
        if (line[0] == '\n') {
            continue;
        }
        names[pending++] = domain::ListedName(std::string(line, static_cast<size_t>(length)));
        if (pending == kRowsAtOnce) {
            ok = db.Step(many.get(), names.data(), pending);
            pending = 0;
        }
    }
    for (size_t i = 0; ok && i < pending; ++i) {
        ok = db.Step(one.get(), &names[i], 1);
    }
    free(line);
    fclose(file);
    ok = ok && db.Run("CREATE INDEX %Q on %Q('Name');", index.c_str(), domainName.c_str()) &&
         db.Run("COMMIT;");
    return ok;
}

bool Synced(const std::string &path)
{
    bool synced = kest::core::SyncFile(path);
    if (!synced) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d fsync %s failed", path.c_str());
    }
    return synced;
}

bool Build(const domain::ListKind &kind, const std::string &temporary)
{
    Database db(temporary);
    // A fresh file that a failure removes needs no rollback journal, nor a
    // sync at each commit: it is synced once before it replaces the live one.
    // The cache bounds both the pages kept and the index's sort in memory: with
    // the default, a domain of some 50000 names or more sorts through a
    // temporary file and writes pages out before it is done with them.
    if (!db.Open() || !db.Run("PRAGMA journal_mode=OFF;") || !db.Run("PRAGMA synchronous=OFF;") ||
        !db.Run("PRAGMA cache_size=-%d;", kCacheKiB)) {
        return false;
    }
    PQLIBSZLIST domains = QLIBCSzListAlloc(512);
    if (domains == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    bool ok = WINIGetAllTrustDomain(&domains) == 0;
    for (int i = 0; ok && i < QLIBCSzListCount(domains); ++i) {
        std::string name = QLIBCSzListItem(domains, i);
        std::string list = domain::ListFileOf(kind, name);
        if (list.empty() || name.size() > 128) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            QLIB_LOG(LOG_ERR, "%s:%d refused the domain name [%s]", name.c_str());
            ok = false;
        } else {
            ok = AddTable(db, name, list);
        }
    }
    QLIBCSzListFree(domains);
    return db.Close() && ok && Synced(temporary);
}

}  // namespace

int WINIBuildDomainDB(int kind)
{
    const domain::ListKind *paths = domain::KindOf(kind);
    if (paths == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string temporary =
        std::string(paths->database) + "." + std::to_string(static_cast<unsigned>(getpid()));
    std::string journal = temporary + "-journal";
    // A leftover of an earlier builder with this pid would already hold the tables.
    unlink(temporary.c_str());
    unlink(journal.c_str());
    int rc = 0;
    if (!Build(*paths, temporary)) {
        unlink(temporary.c_str());
        rc = -1;
    } else if (rename(temporary.c_str(), paths->database) != 0) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d fail mv %s %s", temporary.c_str(), paths->database);
        unlink(temporary.c_str());
        rc = -1;
    } else if (!kest::core::SyncFolderOf(paths->database)) {
        // In place, but a power cut may still bring the old one back.
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d fsync the folder of %s failed", paths->database);
        rc = -1;
    }
    unlink(journal.c_str());
    return rc;
}
