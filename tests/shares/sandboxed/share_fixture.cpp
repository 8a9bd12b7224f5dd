/*
 * Lays down the settings a share test starts from and gives helpers that change shares and read
 * them back by different routes: the library's own lookups, a handle the test holds, the raw
 * database file, or the machine's testparm. A test can compare the routes to see whether an open
 * handle and the file agree. The helpers that return text copy it out and free the library's
 * record themselves, while those that return a KESTSHARE leave the freeing to the caller. The two
 * service doubles answer from maps that a ShareServices object clears and hands out.
 */
#include "share_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_handles.h"
#include "program_run.h"
#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "shares/seam/services_calls.h"
#include "support/appliance/appliance.h"
#include "support/formats/bdb_dump.h"
#include "support/harness/syslog_capture.h"

namespace kest::test {

namespace {

std::map<std::string, int> serviceIds;
std::map<std::string, HomeAnswer> homes;

int ServiceId(const char *name)
{
    // A null name is looked up as "", and a name not in the map gets id 0.
    auto found = serviceIds.find(name != nullptr ? name : "");
    return found != serviceIds.end() ? found->second : 0;
}

int HomeCheck(const char *path, int checkShare, int checkUser, KEST_HOME_CHECK_RESULT **ppResult)
{
    auto found = homes.find(path);
    if (found == homes.end()) {
        // *ppResult stays as the caller gave it.
        return 0;
    }
    const HomeAnswer &answer = found->second;
    // One block holds the struct and both texts behind it, and the 2 is for their NULs: "bob" and
    // "/h/bob" need 3 + 6 + 2 = 11 bytes after the struct. Since realloc takes the old block,
    // *ppResult must come in as null or as a block from malloc.
    size_t size = sizeof(KEST_HOME_CHECK_RESULT) + answer.user.size() + answer.homePath.size() + 2;
    auto *result = static_cast<KEST_HOME_CHECK_RESULT *>(realloc(*ppResult, size));
    *ppResult = result;
    char *texts = reinterpret_cast<char *>(result + 1);
    memcpy(texts, answer.user.c_str(), answer.user.size() + 1);
    // The home path starts just after the user's NUL, for "bob" at texts + 4.
    memcpy(texts + answer.user.size() + 1, answer.homePath.c_str(), answer.homePath.size() + 1);
    *result = {static_cast<int32_t>(size),     checkShare, checkUser, answer.kind, texts,
               texts + answer.user.size() + 1, 1,          0};
    return answer.result;
}

}  // namespace

bool LoggedWith(int priority, const std::string &part)
{
    for (const std::string &text : SyslogTexts(priority)) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool InOtherProcess(bool (*work)())
{
    pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and stdio buffers the child inherited, so output the
        // parent had pending is not written twice.
        _exit(work() ? 0 : 1);
    }
    int status = -1;
    // status is the whole wait status, which is 0 only for a normal exit with code 0. A child
    // killed by a signal gives false, and so does a failed fork.
    return child > 0 && waitpid(child, &status, 0) == child && status == 0;
}

bool MoveShare(KEST_SHARE_DB *db, const char *name, const char *path)
{
    KESTSHARE *share = nullptr;
    bool ok = KESTShareDBGet(db, name, &share) == 0;
    if (ok) {
        // A shallow copy: its other texts still belong to share, so share is freed only after
        // changed has been made and stored, and moved itself is never freed.
        KESTSHARE moved = *share;
        moved.szPath = const_cast<char *>(path);
        KESTSHARE *changed = KESTShareAlloc(&moved);
        ok = changed != nullptr && KESTShareDBSet(db, name, changed) == 0;
        KESTShareFree(changed);
    }
    KESTShareFree(share);
    return ok;
}

bool MoveShare(const char *name, const char *path)
{
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    bool ok = db != nullptr && MoveShare(db, name, path);
    KESTShareDBClose(db);
    return ok;
}

std::string ShareThrough(KEST_SHARE_DB *db, const char *path)
{
    KESTSHARE *share = nullptr;
    // The name is copied into the string before the record that holds it is freed.
    std::string name = KESTShareDBGetByAttrStr(db, path, 1, &share) == 0 ? share->szName : "<none>";
    KESTShareFree(share);
    return name;
}

std::string ShareOf(const char *path)
{
    KESTSHARE *share = nullptr;
    std::string name = KESTShareGetByAttrStr(path, 1, &share) == 0 ? share->szName : "<none>";
    KESTShareFree(share);
    return name;
}

std::string PathThrough(KEST_SHARE_DB *db, const char *name)
{
    KESTSHARE *share = nullptr;
    std::string path = KESTShareDBGet(db, name, &share) == 0 ? share->szPath : "<none>";
    KESTShareFree(share);
    return path;
}

KESTSHARE *RecordInFile(const std::string &name)
{
    std::string key = name;
    // The file's key is the upper-cased name with its NUL counted, so "Data" is looked up as the
    // five bytes of "DATA" and a NUL. The cast to unsigned char keeps toupper defined for bytes
    // above 127.
    for (char &c : key) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    key.push_back('\0');
    QLIBBDB *raw = QLIBCBdbOpen(kShareDb.c_str(), O_RDONLY, 0);
    void *value = nullptr;
    size_t size = 0;
    KESTSHARE *share = nullptr;
    if (raw != nullptr && QLIBCBdbGet(raw, key.data(), key.size(), &value, &size) == 0 &&
        KESTShareDBUnPack(value, size, &share) != 0) {
        // A record that does not unpack is answered like a missing one, with null.
        share = nullptr;
    }
    QLIBCBdbFree(value);
    if (raw != nullptr) {
        QLIBCBdbClose(raw);
    }
    return share;
}

std::string PathInFile(const std::string &name)
{
    KESTSHARE *share = RecordInFile(name);
    const std::string path = share != nullptr ? share->szPath : "<none>";
    KESTShareFree(share);
    return path;
}

TestparmView Testparm(const std::string &path)
{
    TestparmView view;
    // testparm reports missing Samba directories as errors, which would mix with what it says of
    // the file under test.
    for (const char *folder : {"/var/lib/samba", "/var/cache/samba", "/run/samba"}) {
        WriteFile(std::string(folder) + "/.keep", "");
    }
    kest::core::UniqueFd errors(
        open("/tmp/testparm.err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kSearchPath;
    options.out = kest::core::RunOptions::Out::kPipe;
    // The error stream goes to a file because only the output pipe is read below; a second pipe
    // that nobody emptied could fill and block the program.
    options.err = kest::core::RunOptions::Err::kFd;
    options.errFd = errors.Get();
    kest::core::Program testparm;
    if (!errors.Valid() ||
        !testparm.Start({"testparm", "-s", "--suppress-prompt", path}, options)) {
        // The view still has status -1 and no sections, which tells a testparm that did not start
        // from one that ran.
        return view;
    }
    FILE *out = testparm.OutputStream();
    char line[4096];
    std::string section;
    while (fgets(line, sizeof line, out) != nullptr) {
        std::string text(line);
        // For a line of only "\n" the search gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased.
        text.erase(text.find_last_not_of("\n") + 1);
        if (!text.empty() && text[0] == '[') {
            // In "[Data]" the bracket is found at 5, so four characters from 1 on give "Data".
            section = text.substr(1, text.find(']') - 1);
            // The lookup alone creates the entry, so a section without parameters is still in the
            // view.
            view.sections[section];
        } else if (!section.empty() && !text.empty() && text[0] == '\t') {
            view.sections[section].push_back(text.substr(1));
        }
    }
    // Waited for only after the output has been read to its end; a program still writing to a full
    // pipe would never exit.
    view.status = testparm.Wait().status;
    view.errors = ReadFile("/tmp/testparm.err");
    return view;
}

void WriteDefaults(const std::vector<std::string> &yes)
{
    // With {"supportphoto"} the pairs are maxdisks "4" and supportphoto "yes".
    std::vector<std::pair<std::string, std::string>> pairs = {{"maxdisks", "4"}};
    for (const std::string &key : yes) {
        pairs.emplace_back(key, "yes");
    }
    WriteSettings("/etc.defaults/kestinfo.conf", pairs);
}

void ShareTest::SetUp()
{
    AccountTest::SetUp();
    WriteDefaults();
    WriteFile("/etc/kestinfo.conf", "");
    // A fresh start also when every test runs in one sandbox.
    unlink(kShareDb.c_str());
    unlink(kShareMap.c_str());
}

void ShareTest::WriteConf(const std::string &content)
{
    WriteFile(kSmbConf, content);
    Touch(kSmbConf);
}

time_t ShareTest::MTime(const std::string &path)
{
    struct stat st = {};
    // Whole seconds, and 0 when the file cannot be looked at.
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void ShareTest::Build()
{
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    ASSERT_NE(db, nullptr) << std::hex << QLIBCErrGet();
    KESTShareDBClose(db);
}

std::vector<std::string> ShareTest::Enum(int mask)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    int count = KESTShareEnum(&list, mask);
    std::vector<std::string> names;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        names.push_back(QLIBCSzListItem(list, i));
    }
    QLIBCSzListFree(list);
    // An error code or a count that differs from the list gives "<failed>", so a test can tell a
    // failure from an empty list, where both are 0.
    if (count != static_cast<int>(names.size())) {
        return {"<failed>"};
    }
    return names;
}

KESTSHARE *ShareTest::Get(const std::string &name)
{
    KESTSHARE *share = nullptr;
    if (KESTShareGet(name.c_str(), &share) != 0) {
        KESTShareFree(share);
        return nullptr;
    }
    return share;
}

void ShareTest::WholeSecondTmp()
{
    MountImageVolume("/tmp", 32u << 20, "ext4", "", {"-I", "128", "-b", "4096"});
    // The mount hides the old /tmp together with its mode, so the new root gets the sticky,
    // world-writable mode again.
    ASSERT_EQ(chmod("/tmp", 01777), 0);
}

std::vector<std::string> ShareTest::DbKeys()
{
    std::vector<std::string> keys;
    for (const BdbRecord &record : DumpBdb185(kShareDb).records) {
        keys.push_back(record.first);
    }
    return keys;
}

std::string ShareTest::DbValue(const std::string &key)
{
    return TextRecord(kShareDb, key);
}

ShareServices::ShareServices()
{
    // Cleared when an object is made, so entries of an earlier one do not carry over.
    serviceIds.clear();
    homes.clear();
    servicesCalls.KESTServiceIdGet = ServiceId;
    servicesCalls.KESTServiceHomePathCheck = HomeCheck;
}

ShareServices::~ShareServices()
{
    // Only these two entries go back to their defaults, so doubles that others installed in the
    // same table stay.
    servicesCalls.KESTServiceIdGet = ServicesCallsDefault().KESTServiceIdGet;
    servicesCalls.KESTServiceHomePathCheck = ServicesCallsDefault().KESTServiceHomePathCheck;
}

std::map<std::string, int> &ShareServices::ServiceIds()
{
    return serviceIds;
}

std::map<std::string, HomeAnswer> &ShareServices::Homes()
{
    return homes;
}

}  // namespace kest::test
