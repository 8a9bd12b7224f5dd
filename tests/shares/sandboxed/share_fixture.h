#ifndef KEST_TESTS_SHARE_FIXTURE_H
#define KEST_TESTS_SHARE_FIXTURE_H

// A small appliance with shares: the account files, the model's defaults, an
// smb.conf written by hand, and readers of what the share code leaves on
// disk. Doubles of the service calls the share code makes.

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "kest_home_check.h"
#include "kest_share.h"

namespace kest::test {

inline const std::string kSmbConf = KEST_SMB_CONF;
inline const std::string kShareDb = KEST_SHARE_DB_PATH;
inline const std::string kShareMap = KEST_SHARE_MAP;

// The model's defaults: four internal disks and the given keys "yes".
void WriteDefaults(const std::vector<std::string> &yes = {});

class ShareTest : public AccountTest {
protected:
    void SetUp() override;

    // Replaces smb.conf, giving it a new modification time.
    void WriteConf(const std::string &content);
    static time_t MTime(const std::string &path);

    // Builds the live database from smb.conf as the first lookup does.
    static void Build();
    // The name of every share KESTShareEnum lists for the mask, or "<failed>".
    static std::vector<std::string> Enum(int mask);
    // The share of a name, or null; the caller frees it.
    static KESTSHARE *Get(const std::string &name);

    // /tmp on a file system of whole-second times (an ext4 of inodes without
    // room for more), as an appliance's older kernel gives: two changes
    // within one second may leave the database the same stamp.
    static void WholeSecondTmp();

    // The keys of the live database in its order, as the dump tool lists them.
    static std::vector<std::string> DbKeys();
    // The plain value of a key (its NUL added) of the live database, or "<absent>".
    static std::string DbValue(const std::string &key);
};

// True when some record at the priority holds the text.
bool LoggedWith(int priority, const std::string &part);

// Another process's work; its answer is its exit status.
bool InOtherProcess(bool (*work)());
// Stores the share under its name with another path, through the handle;
// or through a handle of its own, closed after (its change told done).
bool MoveShare(KEST_SHARE_DB *db, const char *name, const char *path);
bool MoveShare(const char *name, const char *path);
// The name of the share that holds the path, or "<none>": through the
// handle, or as a file service asks it (a new handle, the process's index).
std::string ShareThrough(KEST_SHARE_DB *db, const char *path);
std::string ShareOf(const char *path);
// The share's path through the handle, or "<none>".
std::string PathThrough(KEST_SHARE_DB *db, const char *name);
// The record the database file holds for the share's name, read with no
// handle of the library: nullptr when none. The caller frees it.
KESTSHARE *RecordInFile(const std::string &name);
// Its path there, or "<none>".
std::string PathInFile(const std::string &name);

// The parameters the machine's testparm understood of each section of a
// file, as it prints them (a tab, "key = value"), and what it said on its
// error stream.
struct TestparmView {
    int status = -1;
    std::map<std::string, std::vector<std::string>> sections;
    std::string errors;
};
TestparmView Testparm(const std::string &path);

// The service id of names and the homes of paths, in place of the services
// code, for the object's life.
struct HomeAnswer {
    int result;
    int kind;
    std::string user;
    std::string homePath;
};

class ShareServices {
public:
    ShareServices();
    ~ShareServices();
    ShareServices(const ShareServices &) = delete;
    ShareServices &operator=(const ShareServices &) = delete;

    std::map<std::string, int> &ServiceIds();
    // Paths not in the map are in no home.
    std::map<std::string, HomeAnswer> &Homes();
};

}  // namespace kest::test

#endif
