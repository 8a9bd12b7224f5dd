// User lookups: records by name and uid, the shadow bounds, callers that may
// not read the password files, SMB hashes and stored name forms.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core_clock.h"
#include "shares/sandboxed/account_fixture.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "shares/sandboxed/services_doubles.h"
#include "support/appliance/appliance.h"

namespace {

using kest::test::AccountTest;

// Adds nothing to the shared fixture; deriving it gives these tests a suite name of their own.
class UserLookup : public AccountTest {};

// Holds the texts as std::string, so expected and found records compare by content and not by
// pointer, and a copy stays valid after the KESTUSER is freed.
struct Record {
    std::string name, password, gecos, home, shell, settings;
    uint32_t uid, gid;
    int32_t expireDay;
    uint32_t cannotChange, kind, settingsNumber;
};

// Fills Record by position, so the order here must follow the order of Record's members: the six
// texts first, then the numbers. Two fields of one type swapped would still compile. The texts
// must not be null, as std::string cannot be made from a null pointer.
Record Of(const KESTUSER *user)
{
    return {user->szName,    user->szPassword,
            user->szGecos,   user->szHome,
            user->szShell,   user->szSettings,
            user->uid,       user->gid,
            user->expireDay, user->fCannotChangePassword,
            user->kind,      user->settingsNumber};
}

void ExpectRecord(const KESTUSER *user, const Record &expected, const std::string &what)
{
    // A failed ASSERT returns from this helper alone, not from the test that called it. It keeps a
    // null record from being read in the next line, while the test goes on with its following
    // case.
    ASSERT_NE(user, nullptr) << what;
    Record got = Of(user);
    EXPECT_EQ(got.name, expected.name) << what;
    EXPECT_EQ(got.password, expected.password) << what;
    EXPECT_EQ(got.gecos, expected.gecos) << what;
    EXPECT_EQ(got.home, expected.home) << what;
    EXPECT_EQ(got.shell, expected.shell) << what;
    EXPECT_EQ(got.settings, expected.settings) << what;
    EXPECT_EQ(got.uid, expected.uid) << what;
    EXPECT_EQ(got.gid, expected.gid) << what;
    EXPECT_EQ(got.expireDay, expected.expireDay) << what;
    EXPECT_EQ(got.cannotChange, expected.cannotChange) << what;
    EXPECT_EQ(got.kind, expected.kind) << what;
    EXPECT_EQ(got.settingsNumber, expected.settingsNumber) << what;
}

// Has the signature of time(), so it can take its place behind the clock pointer. The result is
// 1641690000, one hour into day 19001: dividing it by 86400 gives 19001 again. As with time(), the
// out pointer may be null.
time_t FixedDay19001(time_t *out)
{
    time_t now = 19001 * 86400 + 3600;
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

}  // namespace

TEST_F(UserLookup, NamesAndUidsFindTheirRecordsWhereTheyLive)
{
    // The cannot-change flag of the accounts from the name service depends on the current day, so
    // the day is pinned before the lookups. On the real clock the expected flags would hold just
    // for a range of dates.
    kest::core::clockNow = FixedDay19001;
    // The gecos contains a colon, which separates the fields of a passwd line, so the text cannot
    // have stood in such a line as written here.
    const Record alice = {"alice",
                          "$1$alice$AAAAAAAAAAAAAAAAAAAAA.",
                          "Alice: Smith;",
                          "/var/services/homes/alice",
                          "/sbin/nologin",
                          "quota=10G",
                          1026,
                          100,
                          20000,
                          0,
                          KEST_USER_KIND_LOCAL,
                          3};
    // From the name service: the gecos as written, no settings; cannot change
    // while fewer days than the minimum passed since the last change (day 0).
    const Record domainBob = {"DOM\\bob",
                              "$1$dom$DDDDDDDDDDDDDDDDDDDDDD.",
                              "domain bob",
                              "/",
                              "/sbin/nologin",
                              "",
                              200001,
                              200000,
                              19000,
                              0,
                              KEST_USER_KIND_DOMAIN,
                              0};
    const Record carol = {"carol@ldap",
                          "$1$carol$CCCCCCCCCCCCCCCCCCCCC.",
                          "ldap carol",
                          "/",
                          "/sbin/nologin",
                          "",
                          300001,
                          300000,
                          -1,
                          1,
                          KEST_USER_KIND_LDAP,
                          0};
    struct Case {
        const char *name;
        uid_t uid;  // looked up by uid when the name is null
        const Record *expected;
    };
    // Names are found whatever their case, and the record carries the stored form: "ALICE" and
    // "alice" both give "alice". The rows for 1026 and 200001 must reach the same records by uid,
    // one local and one of a domain.
    const Case cases[] = {
        {"ALICE", 0, &alice},        {"alice", 0, &alice},          {nullptr, 1026, &alice},
        {"DOM\\bob", 0, &domainBob}, {nullptr, 200001, &domainBob},  // stored name is a domain name
        {"carol@ldap", 0, &carol},
    };
    for (const Case &c : cases) {
        KESTUSER *user = nullptr;
        std::string what = c.name != nullptr ? c.name : std::to_string(c.uid);
        int rc = c.name != nullptr ? KESTUserGet(c.name, &user) : KESTUserGetByUid(c.uid, &user);
        // Stops at the first failed lookup, since there would be no record to compare; the message
        // ends with the error code in hex.
        ASSERT_EQ(rc, 0) << what << std::hex << " 0x" << QLIBCErrGet();
        ExpectRecord(user, *c.expected, what);
        KESTUserFree(user);
    }
    // The pointer is shared by the whole process, so the real clock goes back in before the
    // remaining lookups.
    kest::core::clockNow = time;

    KESTUSER *user = nullptr;
    // Cleared first, so the code read after the next lookup was set by that lookup and is not left
    // over from an earlier call.
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTUserGet("ghost", &user), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_USER_NOT_FOUND);
    EXPECT_EQ(KESTUserGet("DOM\\ghost", &user), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_USER_NOT_FOUND);
    EXPECT_EQ(KESTUserGetByUid(4242, &user), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_USER_NOT_FOUND);
    // A missing name is a wrong argument, not an unknown user, so it gets a code of its own and a
    // log line besides.
    EXPECT_EQ(KESTUserGet(nullptr, &user), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The text is compared letter by letter, its spelling included. It quotes the failed check,
    // with NULL in its C expansion.
    EXPECT_TRUE(
        kest::test::LoggedEnding(LOG_ERR, "Invaild Argument (((void *)0) != szUserName)=[0]\n"));
    // Covers whatever the failed lookups left in user; KESTUserFree also takes a null pointer.
    KESTUserFree(user);
}

TEST_F(UserLookup, CannotChangeComesFromTheShadowBounds)
{
    struct Case {
        const char *min, *max;
        uint32_t expected;
    };
    // The flag is 1 when both bounds are given and the minimum is not below the maximum: 5/5, 10/5
    // and 0/0 set it, 4/5 does not. An empty bound leaves it 0 whatever the other one says.
    const Case cases[] = {
        {"0", "99999", 0}, {"5", "5", 1}, {"10", "5", 1}, {"4", "5", 0},
        {"", "5", 0},      {"5", "", 0},  {"", "", 0},    {"0", "0", 1},
    };
    for (const Case &c : cases) {
        // The bounds are the fourth and fifth fields, so the row 10/5 writes
        // "bob:$1$bob$B.:18000:10:5:7:::". The whole file is replaced in each round, so the lookup
        // must also notice the new content to give the row's answer.
        Rewrite("/etc/shadow", std::string("bob:$1$bob$B.:18000:") + c.min + ":" + c.max +
                                   ":7:::\n" + "alice:x:18000:0:99999:7:::\n");
        KESTUSER *user = nullptr;
        ASSERT_EQ(KESTUserGet("bob", &user), 0) << c.min << "/" << c.max;
        EXPECT_EQ(user->fCannotChangePassword, c.expected) << c.min << "/" << c.max;
        KESTUserFree(user);
    }
}

TEST_F(UserLookup, ACallerThatMayNotReadThePasswordFilesGetsRecordsWithoutThem)
{
    KEST_USER_DB *db = KESTUserDBOpenDefault();  // built by root
    ASSERT_NE(db, nullptr);
    KESTUserDBClose(db);
    // Changes the effective uid alone; the real uid stays root, which is what lets seteuid(0)
    // succeed later. Up to that call results are just collected. An ASSERT failing in between
    // would leave the test and leave the process running as 65534 for the tests after it.
    ASSERT_EQ(seteuid(65534), 0);
    KESTUSER *user = nullptr;
    int rc = KESTUserGet("Alice", &user);
    char hash1[33], hash2[33];
    int hashRc = KESTUserGetSmbHash("alice", hash1, sizeof hash1, hash2, sizeof hash2);
    // Read at once, before the next library call can replace the code.
    int hashCode = QLIBCErrGet();
    char stored[64];
    int realRc = USERGetRealUsername("ALICE", stored, sizeof stored);
    ASSERT_EQ(seteuid(0), 0);
    // Must come before the fields are read: after a failed lookup there may be no record behind
    // the pointer.
    ASSERT_EQ(rc, 0) << std::hex << QLIBCErrGet();
    EXPECT_STREQ(user->szName, "alice");
    // What needs the shadow data reads as absent: an empty password and -1, where root gets the
    // hash and day 20000. The rest of the record is still there, such as settings number 3, so the
    // lookup succeeds with less instead of failing.
    EXPECT_STREQ(user->szPassword, "");
    EXPECT_EQ(user->expireDay, -1);
    EXPECT_EQ(user->settingsNumber, 3u);
    EXPECT_EQ(hashRc, -1);
    // The hashes have no partial answer: this caller is refused outright, and told that access was
    // denied and not that the user is unknown.
    EXPECT_EQ(hashCode, QLIB_ERR_ACCESS_DENIED);
    EXPECT_EQ(realRc, 0);
    EXPECT_STREQ(stored, "alice");
    KESTUserFree(user);
}

// Lookups of a process share the set they opened; each still answers as a
// fresh open would, for the caller it is.
TEST_F(UserLookup, EachLookupAnswersAsAFreshOpenWould)
{
    auto password = [](const char *name) {
        KESTUSER *user = nullptr;
        std::string found = KESTUserGet(name, &user) == 0 ? user->szPassword : "<none>";
        KESTUserFree(user);
        return found;
    };
    const std::string alice = "$1$alice$AAAAAAAAAAAAAAAAAAAAA.";
    ASSERT_EQ(password("alice"), alice);
    // Another process replaced the set, and a source changed since.
    ASSERT_EQ(KESTUserDBRebuild(), 0);
    // Dave needs a line in both files: passwd makes him a user and shadow gives the password that
    // the lookup is checked for.
    Rewrite("/etc/passwd",
            kest::test::kAccountFiles.at("/etc/passwd") + "dave:x:1031:100::/:/sbin/nologin\n");
    Rewrite("/etc/shadow",
            kest::test::kAccountFiles.at("/etc/shadow") + "dave:$1$d$D:18000:0:99999:7:::\n");
    EXPECT_EQ(password("dave"), "$1$d$D");
    // Dave's shadow line stays behind. Without his passwd line KESTUserGet must report no user.
    Rewrite("/etc/passwd", kest::test::kAccountFiles.at("/etc/passwd"));
    EXPECT_EQ(password("dave"), "<none>");

    // The process has already looked alice up as root and received her hash. The same lookup under
    // another effective uid must not hand out that earlier answer, and root must afterwards get
    // the full one again.
    ASSERT_EQ(seteuid(65534), 0);
    std::string other = password("alice");
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(other, "") << "no password data for a caller that may not read it";
    EXPECT_EQ(password("alice"), alice);

    // The child starts with a copy of everything the parent had opened, and open descriptors share
    // their file offset between the two. Both processes must still read correct records, so the
    // child looks up two users and the parent looks up bob after it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit status, as a failed expectation recorded there would
        // not reach the parent. _exit skips the exit handlers and stdio buffers inherited from the
        // test process.
        _exit(password("bob") == "$1$bob$BBBBBBBBBBBBBBBBBBBBBB." && password("alice") == alice
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Zero means a normal exit with code 0; a child ended by a signal gives another value.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(password("bob"), "$1$bob$BBBBBBBBBBBBBBBBBBBBBB.");
}

namespace {

// Bob's uid as the user set gives it, or -1 when it has no bob.
long long BobsUid()
{
    KESTUSER *user = nullptr;
    long long uid = KESTUserGetFromDB("bob", &user) == 0 ? user->uid : -1;
    KESTUserFree(user);
    return uid;
}

// The same, found by a process of its own, by a fresh open.
long long BobsUidElsewhere()
{
    int ends[2];
    if (pipe(ends) != 0) {
        return -2;
    }
    pid_t child = fork();
    if (child == 0) {
        long long uid = BobsUid();
        _exit(write(ends[1], &uid, sizeof uid) == sizeof uid ? 0 : 1);
    }
    // The parent must give up its writing end before it reads. Otherwise a child that died without
    // writing would leave read waiting for ever; this way it sees the end of the file and the
    // result stays -2.
    close(ends[1]);
    long long uid = -2;
    if (read(ends[0], &uid, sizeof uid) != sizeof uid) {
        uid = -2;
    }
    close(ends[0]);
    int status = 0;
    // Reaps the child, so that repeated calls leave no zombies behind.
    waitpid(child, &status, 0);
    return uid;
}

// Writes the file with its modification time as it was, to the nanosecond.
void WriteKeepingTime(const std::string &path, const std::string &content)
{
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    kest::test::WriteFile(path, content, st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Ends with the newline, so replacing it by an empty text removes the whole line and leaves no
// blank one.
const std::string kBob = "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n";
// Without his passwd line bob keeps his other lines: the set gives him
// without a uid.
constexpr long long kNoUid = 0xFFFFFFFFll;

// Starts from the fixture's text and not from the file on disk, so edits do not add up from call
// to call. The first occurrence of from is replaced, and it must exist: otherwise find gives npos
// and replace throws std::out_of_range.
std::string PasswdWith(const std::string &from, const std::string &to)
{
    std::string text = kest::test::kAccountFiles.at("/etc/passwd");
    return text.replace(text.find(from), from.size(), to);
}

}  // namespace

// A source changed within the second (or the tick) of the set's last build,
// its time set back or kept: the kept set, a fresh open, and a caller of
// another user all find the change.
TEST_F(UserLookup, AChangeThatKeepsTheSourcesTimesIsFound)
{
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing. An ASSERT
        // failing in one of them ends that lambda, and the loop then goes on to its checks.
        void (*change)();
        long long uid;
    };
    const Case cases[] = {
        {"bob removed", [] { WriteKeepingTime("/etc/passwd", PasswdWith(kBob, "")); }, kNoUid},
        {"bob made again with another uid, the same size",
         [] { WriteKeepingTime("/etc/passwd", PasswdWith("bob:x:1027", "bob:x:1072")); }, 1072},
        {"bob's uid written in place",
         [] {
             // Unlike the rows above, nothing is truncated or written as a whole: two bytes change
             // inside the existing file, and its size and modification time end up as they were.
             struct stat st = {};
             ASSERT_EQ(stat("/etc/passwd", &st), 0);
             const std::string text = kest::test::kAccountFiles.at("/etc/passwd");
             int fd = open("/etc/passwd", O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             // "bob:x:10" is 8 characters long, so the offset falls on the "27" of 1027. Writing
             // "72" there makes the uid 1072 without changing the length.
             const off_t at = static_cast<off_t>(text.find("bob:x:1027") + 8);
             ASSERT_EQ(pwrite(fd, "72", 2, at), 2);
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(futimens(fd, times), 0);
             close(fd);
         },
         1072},
        {"passwd deleted and made again with another uid for bob",
         [] {
             // The old times are taken before the unlink and put on the new file, which also has
             // the old size. Its inode number may even be the old one again, as file systems can
             // reuse them.
             struct stat st = {};
             ASSERT_EQ(stat("/etc/passwd", &st), 0);
             ASSERT_EQ(unlink("/etc/passwd"), 0);
             kest::test::WriteFile("/etc/passwd", PasswdWith("bob:x:1027", "bob:x:1072"));
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, "/etc/passwd", times, 0), 0);
         },
         1072},
        {"bob removed by another process",
         [] {
             // The change happens in a child, so this process has nothing but the file itself to
             // learn of it from. Waiting for the child ensures the write is finished before the
             // lookups start.
             pid_t child = fork();
             if (child == 0) {
                 WriteKeepingTime("/etc/passwd", PasswdWith(kBob, ""));
                 _exit(0);
             }
             int status = 0;
             ASSERT_EQ(waitpid(child, &status, 0), child);
         },
         kNoUid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts every source back, as each change starts from the original files.
        for (const auto &[path, content] : kest::test::kAccountFiles) {
            Rewrite(path, content);
        }
        // Makes the process hold a set built from the original files just before the change.
        // Without this lookup there would be no earlier answer to go stale.
        ASSERT_EQ(BobsUid(), 1027);
        c.change();
        EXPECT_EQ(BobsUid(), c.uid) << "the kept set";
        EXPECT_EQ(BobsUidElsewhere(), c.uid) << "a fresh open";
        ASSERT_EQ(seteuid(65534), 0);
        const long long other = BobsUid();
        ASSERT_EQ(seteuid(0), 0);
        EXPECT_EQ(other, c.uid) << "another user";
    }
    // Many changes within one tick: each lookup finds the last.
    for (int uid = 1100; uid < 1120; ++uid) {
        WriteKeepingTime("/etc/passwd", PasswdWith("bob:x:1027", "bob:x:" + std::to_string(uid)));
        EXPECT_EQ(BobsUid(), uid);
    }
}

namespace {

// An editor that stores into a file through a shared mapping, its
// descriptor open as long as the mapping: each store read first, as such an
// editor finds its place, so that no store faults a page in and none gives
// the file new times.
class MappedFile {
public:
    // When the open, fstat or mmap fails, map_ stays null and Store returns false, which the test
    // asserts on. MAP_SHARED is what carries the stores to the file; a private mapping would keep
    // them within this process. Such a writable mapping needs the descriptor opened for reading
    // and writing.
    explicit MappedFile(const std::string &path)
    {
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat st = {};
        if (fd_ >= 0 && fstat(fd_, &st) == 0) {
            size_ = static_cast<size_t>(st.st_size);
            void *map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            map_ = map != MAP_FAILED ? static_cast<char *>(map) : nullptr;
        }
    }
    ~MappedFile() { Close(); }
    // Two copies would unmap the same range and close the same descriptor twice.
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Both texts must have the same length, since the mapping cannot grow and the bytes after the
    // place do not move. memmem takes the length of the mapping, as file content has no
    // terminating NUL to stop a string search.
    bool Store(const std::string &from, const std::string &to)
    {
        char *at = map_ != nullptr
                       ? static_cast<char *>(memmem(map_, size_, from.data(), from.size()))
                       : nullptr;
        if (at == nullptr || from.size() != to.size()) {
            return false;
        }
        memcpy(at, to.data(), to.size());
        return true;
    }

    // May be called more than once: each member is reset after its release, so the destructor
    // finds nothing left to do after an earlier Close. Unmapping comes first, which keeps the
    // descriptor open as long as the mapping.
    void Close()
    {
        if (map_ != nullptr) {
            munmap(map_, size_);
            map_ = nullptr;
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    char *map_ = nullptr;
    size_t size_ = 0;
};

}  // namespace

// Stores into passwd through a shared mapping give it no new stamp: a set
// built while the mapping lasted proves nothing, and while one lasts every
// lookup, in this process or another, reads the file.
TEST_F(UserLookup, StoresThroughASharedMappingAreFound)
{
    struct Case {
        const char *what;
        bool mappedBeforeTheBuild;
        bool goneBeforeTheLookup;
    };
    const Case cases[] = {
        {"mapped after a settled read, looked up while it lasts", false, false},
        {"mapped while the set was built, looked up while it lasts", true, false},
        {"mapped while the set was built, gone before the lookup", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[path, content] : kest::test::kAccountFiles) {
            Rewrite(path, content);
        }
        WaitATickAfterChange("/etc/passwd");
        std::unique_ptr<MappedFile> editor;
        if (c.mappedBeforeTheBuild) {
            editor = std::make_unique<MappedFile>("/etc/passwd");
        }
        // The first lookup follows the rewrites and the second finds what the first left. Both
        // must still give 1027, so that 1072 can come from the store alone.
        ASSERT_EQ(BobsUid(), 1027);
        ASSERT_EQ(BobsUid(), 1027);
        if (!c.mappedBeforeTheBuild) {
            editor = std::make_unique<MappedFile>("/etc/passwd");
        }
        // Old and new text are both ten bytes long, as Store demands.
        ASSERT_TRUE(editor->Store("bob:x:1027", "bob:x:1072"));
        if (c.goneBeforeTheLookup) {
            editor->Close();
        }
        EXPECT_EQ(BobsUid(), 1072) << "the kept set";
        EXPECT_EQ(BobsUidElsewhere(), 1072) << "a fresh open";
        // Ends the mapping where it still lasts. The stored bytes remain in the file, so the next
        // lookup must not fall back to a set built with 1027.
        editor.reset();
        EXPECT_EQ(BobsUid(), 1072) << "once the mapping is gone";
    }
}

// A hash is 32 hex digits, and the terminating NUL makes 33 bytes. The size has to match exactly:
// 34 is refused as well as 32.
TEST_F(UserLookup, SmbHashesNeedBuffersOfExactly33Bytes)
{
    // Larger than any size passed below, so the wrong sizes are wrong as arguments while the
    // memory behind them is large enough.
    char hash1[64] = "untouched";
    char hash2[64] = "untouched";
    struct Case {
        int size1, size2, rc, code;
    };
    const Case cases[] = {
        {32, 33, -1, QLIB_ERR_BAD_PARAMETER}, {33, 34, -1, QLIB_ERR_BAD_PARAMETER}, {33, 33, 0, 0}};
    for (const Case &c : cases) {
        QLIBCErrSetCode(0);
        int rc = KESTUserGetSmbHash("ALICE", hash1, c.size1, hash2, c.size2);
        EXPECT_EQ(rc, c.rc) << c.size1;
        if (rc != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.code) << c.size1;
        }
    }
    // The last row succeeded, so both buffers now hold hashes in place of "untouched".
    EXPECT_STREQ(hash1, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_STREQ(hash2, "FEDCBA9876543210FEDCBA9876543210");
    EXPECT_EQ(KESTUserGetSmbHash("ghost", hash1, 33, hash2, 33), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_USER_NOT_FOUND);
}

TEST_F(UserLookup, StoredNamesComeInTheCaseOfTheAccountFile)
{
    struct Case {
        const char *name;
        int size;
        int rc;
        const char *stored;
    };
    const Case cases[] = {
        {"ALICE", 64, 0, "alice"},
        {"Bob", 64, 0, "bob"},
        {"ghost", 64, -1, ""},
        {"carol@LDAP", 64, 0, "carol@ldap"},
    };
    // The buffer is filled anew for each row, so the empty text for ghost shows that a failed
    // lookup clears it.
    for (const Case &c : cases) {
        char buffer[64] = "untouched";
        EXPECT_EQ(USERGetRealUsername(c.name, buffer, c.size), c.rc) << c.name;
        EXPECT_STREQ(buffer, c.stored) << c.name;
    }
    KEST_USER_DB *db = KESTUserDBOpenDefault();
    ASSERT_NE(db, nullptr);
    // "alice" takes five characters and a NUL. With five bytes the answer is 0 although the
    // account exists, so 0 does not prove that a name is free.
    char small[5];
    EXPECT_EQ(KESTUserDBCheckExists(db, "ALICE", 5, small, sizeof small), 0)
        << "alice needs 6 bytes";
    char fits[6];
    EXPECT_EQ(KESTUserDBCheckExists(db, "ALICE", 5, fits, sizeof fits), 1);
    EXPECT_STREQ(fits, "alice");
    // A null buffer of size 0 asks just whether the account exists. A null buffer with a size of 6
    // contradicts itself and is a bad parameter.
    EXPECT_EQ(KESTUserDBCheckExists(db, "ALICE", 5, nullptr, 0), 1);
    EXPECT_EQ(KESTUserDBCheckExists(db, "ALICE", 5, nullptr, 6), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTUserDBClose(db);
}

TEST_F(UserLookup, TheActingUserIsSystemForRoot)
{
    struct Case {
        const char *username;  // null: unset
        const char *expected;
    };
    // Just the exact text "root" or an unset variable gives SYSTEM: "Root" is returned as it
    // stands, and so is an empty value, which counts as set.
    const Case cases[] = {
        {nullptr, "SYSTEM"}, {"root", "SYSTEM"}, {"Root", "Root"}, {"alice", "alice"}, {"", ""}};
    for (const Case &c : cases) {
        if (c.username != nullptr) {
            // The last argument overwrites an existing value; with 0 the name from the row before
            // would stay.
            setenv("USERNAME", c.username, 1);
        } else {
            unsetenv("USERNAME");
        }
        EXPECT_STREQ(KESTUserCurrentNameGet(), c.expected) << (c.username ? c.username : "(unset)");
    }
    // A name that is too long is cut, not refused: of 300 letters the first 255 come back.
    setenv("USERNAME", std::string(300, 'n').c_str(), 1);
    EXPECT_EQ(std::string(KESTUserCurrentNameGet()), std::string(255, 'n'));
}

TEST_F(UserLookup, DomainNamesTakeTheirStoredFormFromTheDomainUserDatabase)
{
    kest::test::ServicesDoubles doubles;
    // The double knows the name under a key in capitals and answers with the stored form. The test
    // asks in small letters, so the result cannot be an echo of its own argument.
    doubles.State().users["DOM\\ZED"] = "DOM\\Zed";
    char buffer[64] = "untouched";
    // No domain user database yet: nothing is created by a lookup.
    EXPECT_EQ(USERGetRealUsername("dom\\zed", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(kest::test::Exists("/usr/kest/etc/private/.db.domain_user"));
    EXPECT_TRUE(
        kest::test::LoggedEnding(LOG_ERR, "Can't open database: unable to open database file"));

    // An empty file is enough, since SQLite takes one of zero length as an empty database. The
    // stored form then comes from the double.
    kest::test::WriteFile("/usr/kest/etc/private/.db.domain_user", "");
    EXPECT_EQ(USERGetRealUsername("dom\\zed", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "DOM\\Zed");
    EXPECT_EQ(doubles.Calls().back(), "WINIDbCheckDomainUserExist dom\\zed")
        << "the name unchanged";
    EXPECT_EQ(USERGetRealUsername("DOM\\nobody", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
}
