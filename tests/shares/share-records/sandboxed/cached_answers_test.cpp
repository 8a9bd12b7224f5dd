// The caches of the share, user and group sets against fresh reads of their
// files: one fixed randomized sequence of changes and lookups, made by two
// processes in turn (one of them holding a share handle open throughout),
// among them writers killed at each step of a change, two writing handles
// of one process, a copy of the share database renamed over it within the
// tick of a change, and the user files changed without the group file;
// every answer a cache gives is the fresh one, record for record, and at
// sampled steps what a process started afresh (kest-cache-probe) answers.
// Once as /tmp is, once with /tmp keeping whole seconds.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file_handles.h"
#include "file_stamp.h"
#include "kest_group.h"
#include "kest_share.h"
#include "kest_user.h"
#include "qlib_bdb.h"
#include "qlib_db185.h"
#include "qlib_err.h"
#include "program_run.h"
#include "share-db/share_db_view.h"
#include "shares/probe/cache_answers.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"

namespace {

constexpr uint32_t kSeed = 0x73C0FFEEu;
// Steps of the sequence; fewer where /tmp keeps whole seconds, whose
// account sets write slower.
constexpr int kSteps = 2000;
constexpr int kWholeSecondSteps = 1000;
constexpr int kShareCount = 6;
constexpr int kUserCount = 6;
constexpr int kGroupCount = 3;
// Share paths: some leading parts of others, one that only looks like one.
const char *const kPaths[] = {"/volume1/p0", "/volume1/p0/in", "/volume1/p1", "/volume1/p2",
                              "/volume1/p2x"};
constexpr int kPathCount = sizeof kPaths / sizeof kPaths[0];
const char kSnapshot[] = "/tmp/share-db.snapshot";
// Every so many steps (on average) both sides' answers are compared with a
// process started afresh.
constexpr uint32_t kProbeEvery = 50;

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t Below(uint32_t n)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ % n;
    }

private:
    uint32_t state_;
};

std::string ShareName(uint32_t i)
{
    return "S" + std::to_string(i);
}

std::string UserName(int u)
{
    return "u" + std::to_string(u);
}

// What both processes know of the account files: the same sequence makes the
// same changes in each.
struct Accounts {
    int uid[kUserCount] = {};  // 0: no line in passwd
    std::vector<int> members[kGroupCount];
};

std::string PasswdOf(const Accounts &accounts)
{
    std::string text = "root:x:0:0:root:/root:/bin/sh\n";
    for (int u = 0; u < kUserCount; ++u) {
        if (accounts.uid[u] != 0) {
            text +=
                UserName(u) + ":x:" + std::to_string(accounts.uid[u]) + ":100::/:/sbin/nologin\n";
        }
    }
    return text;
}

std::string ShadowOf(const Accounts &accounts)
{
    std::string text = "root:*:18000:0:99999:7:::\n";
    for (int u = 0; u < kUserCount; ++u) {
        if (accounts.uid[u] != 0) {
            text += UserName(u) + ":*:18000:0:99999:7:::\n";
        }
    }
    return text;
}

std::string GroupOf(const Accounts &accounts)
{
    std::string text = "#$_@GID__INDEX@_$70000$\n";
    for (int g = 0; g < kGroupCount; ++g) {
        text += "g" + std::to_string(g) + ":x:" + std::to_string(3000 + g) + ":";
        for (size_t m = 0; m < accounts.members[g].size(); ++m) {
            text += (m > 0 ? "," : "") + UserName(accounts.members[g][m]);
        }
        text += "\n";
    }
    return text;
}

// The members a build from nothing keeps: those with an account, once each.
std::string CleanMembers(const Accounts &accounts, int g)
{
    std::string kept;
    for (int u : accounts.members[g]) {
        const std::string name = UserName(u);
        if (accounts.uid[u] != 0 &&
            ("," + kept + ",").find("," + name + ",") == std::string::npos) {
            kept += (kept.empty() ? "" : ",") + name;
        }
    }
    return kept;
}

// A source written as an outside editor may: replaced in place, its times
// kept or not; deleted and made again; renamed over; or given whole-second
// times, as a copy from a file system that keeps no finer ones.
constexpr uint32_t kWriteKinds = 5;
void WriteSource(const std::string &path, const std::string &content, uint32_t how)
{
    struct stat was = {};
    stat(path.c_str(), &was);
    const unsigned mode = was.st_mode != 0 ? (was.st_mode & 07777) : 0644;
    if (how == 2) {
        unlink(path.c_str());
    }
    if (how == 3) {
        kest::test::WriteFile(path + ".new", content, mode);
        rename((path + ".new").c_str(), path.c_str());
    } else {
        kest::test::WriteFile(path, content, mode);
    }
    if (how == 4) {
        const time_t now = time(nullptr);
        struct timespec times[2] = {{now, 0}, {now, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    } else if (how != 0) {
        struct timespec times[2] = {was.st_atim, was.st_mtim};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

// The snapshot of the share database put at its name as an outside writer
// puts a file: written beside it and renamed over it.
void RenameSnapshotOver()
{
    const std::string beside = kest::test::kShareDb + ".outside";
    kest::test::WriteFile(beside, kest::test::ReadFile(kSnapshot));
    rename(beside.c_str(), kest::test::kShareDb.c_str());
}

// Whether a write of the database in place by an outside writer that sets
// its modification time back can be told from the change before it: the
// file's last change lies a tick or more before now. Within the tick the
// file keeps its stamp (up to a second where /tmp keeps whole seconds), and
// no reader can tell.
bool InPlaceWriteShows()
{
    kest::core::UniqueFd fd(open(kest::test::kShareDb.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st = {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        return true;
    }
    return kest::core::StampSettled(kest::core::StampOf(st),
                                    kest::core::StampTickNanos(fd.Get(), st),
                                    kest::core::StampClockNow());
}

// The share the file holds for a path, read with no cache at all: every
// record in key order, the first whose path is the text or leads it up to a
// "/". Empty when none.
std::string FreshRecord(const char *path, KESTSHARE **found)
{
    QLIBBDB *db = QLIBCBdbOpen(kest::test::kShareDb.c_str(), O_RDONLY, 0);
    if (db == nullptr || QLIBCBdbCursorSetType(db, QLIB_BDB_CURSOR_FIRST) != 0) {
        if (db != nullptr) {
            QLIBCBdbClose(db);
        }
        return "<no database>";
    }
    std::string name;
    void *key = nullptr;
    void *value = nullptr;
    size_t cbKey = 0;
    size_t cbValue = 0;
    while (name.empty() && QLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue) == 0) {
        QLIBCBdbCursorSetType(db, QLIB_BDB_CURSOR_NEXT);
        if (static_cast<const char *>(key)[0] == '#' ||
            KESTShareDBUnPack(value, cbValue, found) != 0) {
            continue;
        }
        const size_t length = strlen((*found)->szPath);
        if (strncmp((*found)->szPath, path, length) == 0 &&
            (path[length] == '\0' || path[length] == '/')) {
            name = (*found)->szName;
        }
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    QLIBCBdbClose(db);
    return name;
}

using kest::test::ShareRecordText;

// One process's side of the sequence: its steps made, the other's waited for.
class Side {
public:
    Side(bool parent, int steps, int turnIn, int turnOut, const KESTSHARE *model)
        : parent_(parent), steps_(steps), turnIn_(turnIn), turnOut_(turnOut), model_(model)
    {
    }

    std::string Run()
    {
        if (parent_) {
            held_ = KESTShareDBOpenDefault();
            if (held_ == nullptr) {
                return "the held handle does not open\n";
            }
        }
        Random random(kSeed);
        for (step_ = 0; step_ < steps_ && failures_ < 10; ++step_) {
            const bool mine = (random.Below(2) == 0) == parent_;
            const uint32_t what = random.Below(100);
            const uint32_t a = random.Below(64);
            const uint32_t b = random.Below(64);
            const uint32_t c = random.Below(64);
            const bool probe = random.Below(kProbeEvery) == 0;
            Decide(what, a, b, c);
            if (mine) {
                Act(what, a, b, c);
                if (probe) {
                    AgreeWithAFreshProcess();
                }
                if (write(turnOut_, "t", 1) != 1) {
                    return "the turn cannot be passed\n";
                }
            } else {
                char token = 0;
                if (read(turnIn_, &token, 1) != 1) {
                    return "the other side ended early at step " + std::to_string(step_) + "\n";
                }
            }
        }
        if (held_ != nullptr) {
            KESTShareDBClose(held_);
        }
        return failed_;
    }

private:
    // The account model follows every step, whoever makes it.
    void Decide(uint32_t what, uint32_t a, uint32_t b, uint32_t)
    {
        if (what >= 72 && what < 77) {
            // Gone, or another uid of the same width (the file keeps its
            // size); a uid another user has leaves this one gone.
            const int u = static_cast<int>(a % kUserCount);
            int uid = b % 3 == 0 ? 0 : 1100 + static_cast<int>(b % 40);
            for (int other = 0; other < kUserCount; ++other) {
                if (other != u && accounts_.uid[other] == uid) {
                    uid = 0;
                }
            }
            accounts_.uid[u] = uid;
        } else if (what >= 77 && what < 80) {
            const int g = static_cast<int>(a % kGroupCount);
            accounts_.members[g].clear();
            for (int bit = 0; bit < kUserCount; ++bit) {
                if ((b >> bit) & 1) {
                    accounts_.members[g].push_back(bit);
                }
            }
        }
    }

    void Act(uint32_t what, uint32_t a, uint32_t b, uint32_t c)
    {
        const std::string name = ShareName(a % kShareCount);
        const char *path = kPaths[b % kPathCount];
        if (what < 12) {
            Change([&](KEST_SHARE_DB *db) { Store(db, name, path); });
            if (c % 4 == 0 && kest::test::Exists(kSnapshot)) {
                // Within the tick of the change just told, the held handle
                // made current on it first.
                LookUp(path, c);
                RenameSnapshotOver();
                LookUp(path, c);
            }
        } else if (what < 16) {
            Change([&](KEST_SHARE_DB *db) { KESTShareDBDelete(db, name.c_str()); });
        } else if (what < 19 && parent_) {
            // Through the held handle, then written out with smb.conf.
            Store(held_, name, path);
            Expect(KESTShareDBDump(held_) == 0, "the held handle's dump");
        } else if (what < 21) {
            Change([](KEST_SHARE_DB *db) { KESTShareDBDump(db); });
        } else if (what < 22) {
            Expect(KESTShareDBRebuild() == 0, "a rebuild");
        } else if (what < 24) {
            kest::test::WriteFile(kSnapshot, kest::test::ReadFile(kest::test::kShareDb));
        } else if (what < 25 && kest::test::Exists(kSnapshot)) {
            // By a writer outside the library: renamed over, or written over
            // in place.
            if (c % 2 == 0) {
                RenameSnapshotOver();
            } else if (InPlaceWriteShows()) {
                WriteSource(kest::test::kShareDb, kest::test::ReadFile(kSnapshot), 1);
            }
        } else if (what < 28) {
            Killed(name, path, c % 3);
        } else if (what < 30) {
            TwoHandles(name, path, ShareName(c % kShareCount), kPaths[c % kPathCount], c / 3);
        } else if (what < 62) {
            LookUp(kPaths[b % kPathCount], c);
        } else if (what < 72) {
            LookUpName(name);
        } else if (what < 77) {
            // Mostly the user files alone: the members a group lists follow
            // the user set.
            WriteSource("/etc/passwd", PasswdOf(accounts_), c % kWriteKinds);
            WriteSource("/etc/shadow", ShadowOf(accounts_), c % kWriteKinds);
            if (c % 8 == 7) {
                WriteSource("/etc/group", GroupOf(accounts_), (c / 8) % kWriteKinds);
            }
        } else if (what < 80) {
            WriteSource("/etc/group", GroupOf(accounts_), c % kWriteKinds);
        } else if (what < 93) {
            LookUpUser(static_cast<int>(a % kUserCount), 1100 + static_cast<int>(b % 40));
        } else {
            LookUpGroup(static_cast<int>(a % kGroupCount));
        }
    }

    template <typename Work>
    void Change(Work work)
    {
        KEST_SHARE_DB *db = KESTShareDBOpenDefault();
        Expect(db != nullptr, "a handle");
        if (db != nullptr) {
            work(db);
            KESTShareDBClose(db);
        }
    }

    void Store(KEST_SHARE_DB *db, const std::string &name, const char *path)
    {
        KESTSHARE record = *model_;
        record.szName = const_cast<char *>(name.c_str());
        record.szPath = const_cast<char *>(path);
        record.szComment = const_cast<char *>(path);
        KESTSHARE *share = KESTShareAlloc(&record);
        if (share != nullptr) {
            KESTSHARE *stored = nullptr;
            const bool exists = KESTShareDBGet(db, name.c_str(), &stored) == 0;
            KESTShareFree(stored);
            KESTShareDBSet(db, exists ? name.c_str() : nullptr, share);
        }
        KESTShareFree(share);
    }

    // A writer of another process killed before its change reaches the
    // file, after its sync, or after it told its change done.
    void Killed(const std::string &name, const char *path, uint32_t step)
    {
        const pid_t writer = fork();
        if (writer == 0) {
            KEST_SHARE_DB *db = KESTShareDBOpenDefault();
            if (db == nullptr) {
                _exit(1);
            }
            Store(db, name, path);
            if (step == 1) {
                DB *file = db->pDb->pDb;
                file->sync(file, 0);
            } else if (step == 2) {
                kest::shares::ShareViewPublish(db);
            }
            _exit(0);
        }
        int status = -1;
        Expect(writer > 0 && waitpid(writer, &status, 0) == writer && status == 0,
               "a killed writer");
        LookUpName(name);
        LookUp(path, 0);
    }

    // Two handles of this process written through in turn, closed in
    // either order, the one closed last dumping first or not: the file
    // ends with both changes.
    void TwoHandles(const std::string &first, const char *firstPath, const std::string &second,
                    const char *secondPath, uint32_t how)
    {
        KEST_SHARE_DB *one = KESTShareDBOpenDefault();
        KEST_SHARE_DB *other = KESTShareDBOpenDefault();
        Expect(one != nullptr && other != nullptr, "two handles");
        if (one != nullptr && other != nullptr) {
            Store(one, first, firstPath);
            Store(other, second, secondPath);
            KEST_SHARE_DB *last = how % 2 == 0 ? one : other;
            KESTShareDBClose(last == one ? other : one);
            if (how / 2 % 2 == 0) {
                Expect(KESTShareDBDump(last) == 0, "the dump of the handle closed last");
            }
            KESTShareDBClose(last);
        } else {
            for (KEST_SHARE_DB *db : {one, other}) {
                if (db != nullptr) {
                    KESTShareDBClose(db);
                }
            }
        }
        Written(first, first == second ? secondPath : firstPath,
                "through the first of two handles");
        Written(second, secondPath, "through the second of two handles");
        LookUpName(first);
        LookUpName(second);
    }

    // A new handle's open may find the file stale against smb.conf and build
    // it again: the fresh reading follows it.
    void LookUp(const char *sharePath, uint32_t c)
    {
        const std::string path = std::string(sharePath) + (c % 3 == 0 ? "" : "/f/g");
        KESTSHARE *share = nullptr;
        const int rc = KESTShareGetByAttrStr(path.c_str(), 1, &share);
        const std::string cached = rc == 0 ? ShareRecordText(share) : "<none>";
        KESTShareFree(share);
        KESTSHARE *fresh = nullptr;
        const std::string freshName = FreshRecord(path.c_str(), &fresh);
        const std::string expected = freshName.empty() ? "<none>" : ShareRecordText(fresh);
        KESTShareFree(fresh);
        Same(cached, expected, "a new handle's lookup of " + path);
        if (parent_) {
            share = nullptr;
            const int held = KESTShareDBGetByAttrStr(held_, path.c_str(), 1, &share);
            Same(held == 0 ? ShareRecordText(share) : "<none>", expected,
                 "the held handle's lookup of " + path);
            KESTShareFree(share);
        }
    }

    void LookUpName(const std::string &name)
    {
        KEST_SHARE_DB *db = parent_ ? held_ : KESTShareDBOpenDefault();
        KESTSHARE *fresh = kest::test::RecordInFile(name);
        const std::string expected = ShareRecordText(fresh);
        KESTShareFree(fresh);
        KESTSHARE *share = nullptr;
        const int rc = db != nullptr ? KESTShareDBGet(db, name.c_str(), &share) : -1;
        Same(rc == 0 ? ShareRecordText(share) : "<none>", expected, "the record of " + name);
        KESTShareFree(share);
        if (!parent_ && db != nullptr) {
            KESTShareDBClose(db);
        }
    }

    void LookUpUser(int u, int uid)
    {
        KESTUSER *user = nullptr;
        const int rc = KESTUserGetFromDB(UserName(u).c_str(), &user);
        Same(rc == 0 ? std::to_string(user->uid) : "<none>",
             accounts_.uid[u] != 0 ? std::to_string(accounts_.uid[u]) : "<none>",
             "the uid of " + UserName(u));
        KESTUserFree(user);
        user = nullptr;
        std::string expected = "<none>";
        for (int other = 0; other < kUserCount; ++other) {
            if (accounts_.uid[other] == uid) {
                expected = UserName(other);
            }
        }
        const int byUid = KESTUserDBGetByUid(static_cast<uid_t>(uid), &user);
        Same(byUid == 0 ? std::string(user->szName) : "<none>", expected,
             "the user of uid " + std::to_string(uid));
        KESTUserFree(user);
    }

    void LookUpGroup(int g)
    {
        Same(kest::test::GroupMembersAnswer("G" + std::to_string(g)), CleanMembers(accounts_, g),
             "the members of g" + std::to_string(g));
    }

    // What a process started afresh answers, against this one's caches
    // (and the held handle's): every share path, user, uid and group.
    void AgreeWithAFreshProcess()
    {
        std::vector<std::string> questions;
        for (const char *path : kPaths) {
            questions.push_back(std::string("share ") + path);
            questions.push_back(std::string("share ") + path + "/f/g");
        }
        for (int u = 0; u < kUserCount; ++u) {
            questions.push_back("user " + UserName(u));
            if (accounts_.uid[u] != 0) {
                questions.push_back("uid " + std::to_string(accounts_.uid[u]));
            }
        }
        questions.push_back("uid 1100");
        for (int g = 0; g < kGroupCount; ++g) {
            questions.push_back("group G" + std::to_string(g));
        }
        std::vector<std::string> argv = {KEST_CACHE_PROBE};
        argv.insert(argv.end(), questions.begin(), questions.end());
        kest::core::RunOptions options;
        options.out = kest::core::RunOptions::Out::kCapture;
        options.timeoutSeconds = 60;
        std::string answers;
        const kest::core::RunEnding ending = kest::core::Run(argv, options, &answers);
        if (!ending.Succeeded()) {
            Fail("the fresh process ended with " + std::to_string(ending.Result()));
            return;
        }
        size_t at = 0;
        for (const std::string &question : questions) {
            const size_t end = answers.find('\n', at);
            const std::string fresh =
                end == std::string::npos ? "<no answer>" : answers.substr(at, end - at);
            at = end == std::string::npos ? answers.size() : end + 1;
            Same(kest::test::CacheAnswer(question), fresh, question + ", a fresh process");
            if (parent_ && question.compare(0, 6, "share ") == 0) {
                KESTSHARE *share = nullptr;
                const int held = KESTShareDBGetByAttrStr(held_, question.c_str() + 6, 1, &share);
                Same(held == 0 ? ShareRecordText(share) : "<none>", fresh,
                     question + " through the held handle, a fresh process");
                KESTShareFree(share);
            }
        }
    }

    // The file holds the path this process last wrote for the share.
    void Written(const std::string &name, const char *path, const std::string &how)
    {
        const std::string held = kest::test::PathInFile(name);
        if (held != path) {
            Fail("the file holds " + held + " for " + name + ", written " + how + " as " + path);
        }
    }

    void Expect(bool ok, const std::string &what)
    {
        if (!ok) {
            Fail(what + " failed, kesterr=" + std::to_string(QLIBCErrGet()));
        }
    }

    void Same(const std::string &got, const std::string &expected, const std::string &what)
    {
        if (got != expected) {
            Fail(what + ": " + got + ", the files hold " + expected);
        }
    }

    void Fail(const std::string &text)
    {
        ++failures_;
        failed_ += std::string(parent_ ? "parent" : "child") + ", step " + std::to_string(step_) +
                   ": " + text + "\n";
    }

    bool parent_;
    int steps_;
    int turnIn_;
    int turnOut_;
    const KESTSHARE *model_;
    KEST_SHARE_DB *held_ = nullptr;
    Accounts accounts_;
    int step_ = 0;
    int failures_ = 0;
    std::string failed_;
};

class CachedAnswers : public kest::test::ShareTest {
protected:
    // The sequence made by this process and a child in turn; each side's
    // failures reported.
    void RunBothSides(int steps);
};

void CachedAnswers::RunBothSides(int steps)
{
    kest::test::MountVolume("/volume1", 8u << 20);
    std::string conf = "[global]\n\tworkgroup = WORKGROUP\n";
    for (int i = 0; i < kShareCount; ++i) {
        conf += "[" + ShareName(i) + "]\n\tpath=" + kPaths[i % kPathCount] + "\n";
    }
    WriteConf(conf);
    Accounts start;
    WriteSource("/etc/passwd", PasswdOf(start), 0);
    WriteSource("/etc/shadow", ShadowOf(start), 0);
    WriteSource("/etc/group", GroupOf(start), 0);
    unlink(kSnapshot);
    Build();
    KESTSHARE *model = Get("S0");
    ASSERT_NE(model, nullptr);

    int toChild[2];
    int toParent[2];
    int report[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toChild[1]);
        close(toParent[0]);
        close(report[0]);
        const std::string failed = Side(false, steps, toChild[0], toParent[1], model).Run();
        const bool sent =
            write(report[1], failed.data(), failed.size()) == static_cast<ssize_t>(failed.size());
        _exit(sent ? 0 : 1);
    }
    close(toChild[0]);
    close(toParent[1]);
    close(report[1]);
    const std::string failed = Side(true, steps, toParent[0], toChild[1], model).Run();
    close(toChild[1]);
    std::string childFailed;
    char buffer[4096];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
        childFailed.append(buffer, static_cast<size_t>(got));
    }
    close(report[0]);
    close(toParent[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(childFailed, "");
    KESTShareFree(model);
}

}  // namespace

TEST_F(CachedAnswers, AgreeWithFreshReadsRecordForRecord)
{
    RunBothSides(kSteps);
}

TEST_F(CachedAnswers, AgreeWithFreshReadsWhereTmpKeepsWholeSeconds)
{
    ASSERT_NO_FATAL_FAILURE(WholeSecondTmp());
    RunBothSides(kWholeSecondSteps);
}
