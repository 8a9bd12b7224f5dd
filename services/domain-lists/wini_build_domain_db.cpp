#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

#include "domain_list_kind.h"
#include "domain/domain_parse.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"
#include "wini_domain_list.h"

using namespace kest::services;

namespace {

class Database {
public:
    explicit Database(const std::string &path)
    {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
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

private:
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
    char *line = nullptr;
    size_t size = 0;
    ssize_t length;
    while (ok && (length = getline(&line, &size, file)) >= 0) {
        if (line[0] == '\n') {
            continue;
        }
        std::string name = domain::ListedName(std::string(line, static_cast<size_t>(length)));
        ok = db.Run("INSERT INTO %Q ('Id', 'Name') VALUES (null, %Q);", domainName.c_str(), name.c_str());
    }
    free(line);
    fclose(file);
    ok = ok && db.Run("CREATE INDEX %Q on %Q('Name');", index.c_str(), domainName.c_str()) &&
         db.Run("COMMIT;");
    return ok;
}

bool Build(const domain::ListKind &kind, const std::string &temporary)
{
    Database db(temporary);
    if (!db.Open()) {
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
    return db.Close() && ok;
}

}  // namespace

int WINIBuildDomainDB(int kind)
{
    const domain::ListKind *paths = domain::KindOf(kind);
    if (paths == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string temporary = std::string(paths->database) + "." + std::to_string(static_cast<unsigned>(getpid()));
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
    }
    unlink(journal.c_str());
    return rc;
}
