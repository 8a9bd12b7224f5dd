// The atomic rewrite on the appliance's own settings file: owner and mode
// kept, failures that leave the file alone, a writer killed at any moment,
// and concurrent read-modify-write under the lock table.

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/harness/container_view.h"

using kest::test::Hash;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

constexpr const char *kSettings = "/etc/kestinfo.conf";

// Temporaries a rewrite of `path` left in its directory.
std::vector<std::string> Leftovers(const std::string &path)
{
    const std::string dir = kest::base::PathFolder(path);
    const std::string prefix = kest::base::PathName(path) + ".";
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    for (dirent *entry; d != nullptr && (entry = readdir(d)) != nullptr;) {
        if (std::string(entry->d_name).rfind(prefix, 0) == 0) {
            found.push_back(dir + "/" + entry->d_name);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return found;
}

struct stat Stat(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

TEST(AtomicRewrite, EveryWriterKeepsOwnerAndMode)
{
    // Fresh pairs for every call: the key writers strike what they used.
    auto withPairs = [](auto write) {
        Hash pairs({{"x", "1"}});
        return write(pairs.p);
    };
    struct Writer {
        const char *name;
        std::function<int()> run;
        int result;
    } writers[] = {
        {"SetKeyValue", [] { return QLIBCFileSetKeyValue(kSettings, "a", "9", nullptr); }, 1},
        {"RemoveKey", [] { return QLIBCFileRemoveKey(kSettings, "b"); }, 1},
        {"SetKeys",
         [&] {
             return withPairs(
                 [](QLIBSZHASH *h) { return QLIBCFileSetKeys(kSettings, h, nullptr, nullptr); });
         },
         1},
        {"AddLine", [] { return QLIBCFileAddLine(kSettings, "b=", "c=3", 0x200); }, 1},
        {"SetLine", [] { return QLIBCFileSetLine(kSettings, "b=", "b=7", 0); }, 1},
        {"SetSection",
         [&] {
             return withPairs([](QLIBSZHASH *h) {
                 return QLIBCFileSetSection(kSettings, "s", nullptr, h, nullptr);
             });
         },
         1},
        {"RemoveSection", [] { return QLIBCFileRemoveSection(kSettings, "s"); }, 1},
        {"SetSectionValue",
         [] { return QLIBCFileSetSectionValue(kSettings, "s", "y", "2", "%s=%s\n"); }, 0},
    };
    for (mode_t mode : {0600, 0640, 04750, 01644}) {
        for (const Writer &writer : writers) {
            SCOPED_TRACE(std::string(writer.name) + " mode " + std::to_string(mode));
            WriteFile(kSettings, "a=1\nb=2\n[s]\nx=0\n");
            ASSERT_EQ(chown(kSettings, 1234, 5678), 0);
            ASSERT_EQ(chmod(kSettings, mode), 0);  // after chown, which drops set-id bits
            ino_t before = Stat(kSettings).st_ino;

            EXPECT_EQ(writer.run(), writer.result);
            struct stat st = Stat(kSettings);
            EXPECT_NE(st.st_ino, before) << "not replaced through a temporary";
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_TRUE(Leftovers(kSettings).empty());
        }
    }
}

TEST(AtomicRewrite, FailuresLeaveTheFileAndNoTemporary)
{
    // A full file system: the temporary cannot be written.
    kest::test::MountVolume("/volume1", 1 << 20);
    const std::string full = "/volume1/settings.conf";
    const std::string big = "a=1\n" + std::string(700 * 1024, '#') + "\n";
    WriteFile(full, big);
    EXPECT_EQ(QLIBCFileSetKeyValue(full.c_str(), "a", "2", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_WRITE_FAILED);
    EXPECT_EQ(ReadFile(full), big);
    EXPECT_TRUE(Leftovers(full).empty());

    // A target that cannot be renamed over: a mount point.
    WriteFile(kSettings, "a=1\n");
    ASSERT_EQ(mount(kSettings, kSettings, nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(QLIBCFileSetKeyValue(kSettings, "a", "2", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_RENAME_FAILED);
    EXPECT_EQ(QLIBCFileRemoveKey(kSettings, "a"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_RENAME_FAILED);
    EXPECT_EQ(ReadFile(kSettings), "a=1\n");
    EXPECT_TRUE(Leftovers(kSettings).empty());
    EXPECT_EQ(umount(kSettings), 0);
}

TEST(AtomicRewrite, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    // Long enough that a rewrite has many moments to be killed at, short
    // enough that a hundred of them stay cheap.
    std::string content;
    for (int i = 0; i < 2000; ++i) {
        char line[64];
        snprintf(line, sizeof line, "key%05d=\"value %d of the settings\"\n", i, i);
        content += line;
    }
    WriteFile(kSettings, content, 0640);
    // The same change on the in-memory copy, for the expected outcomes.
    auto changed = [](std::string text, const std::string &key, const std::string &value) {
        size_t at = text.find(key + "=");
        size_t end = text.find('\n', at);
        return text.replace(at, end - at, key + "=\"" + value + "\"");
    };

    // A child rewriting key01000, killed `killAfter` after it starts (never
    // when negative). The wait status.
    auto rewriteInChild = [](const std::string &value, std::chrono::microseconds killAfter) {
        int ready[2];
        if (pipe(ready) != 0) {
            return -1;
        }
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            (void)!write(ready[1], "x", 1);
            int result = QLIBCFileSetKeyValue(kSettings, "key01000", value.c_str(), "%s=\"%s\"\n");
            _exit(result == 1 ? 0 : 1);
        }
        close(ready[1]);
        char c;
        (void)!read(ready[0], &c, 1);
        close(ready[0]);
        if (killAfter.count() >= 0) {
            usleep(static_cast<useconds_t>(killAfter.count()));
            kill(child, SIGKILL);
        }
        int status = -1;
        waitpid(child, &status, 0);
        return status;
    };

    // Kills land anywhere from the start of a child's rewrite to a while
    // after its end; a child's rewrite is timed as the kills will find it.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(rewriteInChild("warm-up", std::chrono::microseconds(-1)), 0);
    }
    auto rewrite = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - start) /
                   3;
    content = changed(content, "key01000", "warm-up");
    ASSERT_EQ(ReadFile(kSettings), content);
    std::mt19937 random(20240601);
    std::uniform_int_distribution<long> delay(0, rewrite.count() * 5 / 4);

    int rounds = 100, sawOld = 0, sawNew = 0, midway = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string value = "round " + std::to_string(round);
        const std::string next = changed(content, "key01000", value);
        int status = rewriteInChild(value, std::chrono::microseconds(delay(random)));
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the rewrite failed";
        }

        std::string now = ReadFile(kSettings);
        ASSERT_TRUE(now == content || now == next) << "torn file after the kill";
        (now == content ? sawOld : sawNew)++;
        std::vector<std::string> temps = Leftovers(kSettings);
        midway += temps.empty() ? 0 : 1;
        for (const std::string &temp : temps) {
            unlink(temp.c_str());
        }
        EXPECT_EQ(Stat(kSettings).st_mode & 07777, 0640u);

        // The next rewrite works on whatever the kill left.
        ASSERT_EQ(QLIBCFileSetKeyValue(kSettings, "key01999", value.c_str(), "%s=\"%s\"\n"), 1);
        content = changed(now, "key01999", value);
        ASSERT_EQ(ReadFile(kSettings), content);
    }
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
    RecordProperty("midway", midway);
    std::cout << "kills: " << sawOld << " left the old file, " << sawNew << " the new one, "
              << midway << " interrupted a rewrite\n";
    EXPECT_GT(midway, 0) << "no kill interrupted a rewrite: the test proved nothing";
}

namespace {

constexpr int kWorkers = 8, kIncrements = 200;

// Eight processes each add 1 to "counter" 200 times. Each takes the settings
// lock around its whole read-modify-write, or, with `lockReads` false, only
// around the write (as QLIBCINFOSetKeyValue does on its own); then all eight
// read their first value before any of them writes it, so that at least seven
// of their first updates are lost for certain. The final count.
int CountConcurrently(bool lockReads)
{
    kest::test::WriteSettings(kSettings, {{"other", "x"}, {"counter", "0"}});
    int start[2], haveRead[2], go[2];
    if (pipe(start) != 0 || pipe(haveRead) != 0 || pipe(go) != 0) {
        return -1;
    }
    std::vector<pid_t> workers;
    for (int w = 0; w < kWorkers; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            close(start[1]);
            close(haveRead[0]);
            close(go[1]);
            char c;
            (void)!read(start[0], &c, 1);  // all begin together
            for (int i = 0; i < kIncrements; ++i) {
                if (lockReads && QLIBCFileLock(0x800 | QLIB_LOCK_EXCLUSIVE, 30) != 0) {
                    _exit(1);
                }
                char value[32];
                if (QLIBCFileGetKeyValue(kSettings, "counter", value, sizeof value, 0) <= 0) {
                    _exit(2);
                }
                if (!lockReads && i == 0) {
                    (void)!write(haveRead[1], "x", 1);
                    (void)!read(go[0], &c, 1);  // ends when every worker has read
                }
                if (QLIBCINFOSetKeyValue("counter", std::to_string(atoi(value) + 1).c_str()) != 0) {
                    _exit(2);
                }
                if (lockReads && QLIBCFileUnlock(0x800) != 0) {
                    _exit(3);
                }
            }
            _exit(0);
        }
        workers.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    close(haveRead[1]);
    close(go[0]);
    if (!lockReads) {
        char c;
        for (int w = 0; w < kWorkers; ++w) {
            (void)!read(haveRead[0], &c, 1);
        }
    }
    close(haveRead[0]);
    close(go[1]);
    bool allDone = true;
    for (pid_t pid : workers) {
        int status = 0;
        allDone = waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0 && allDone;
    }
    char value[32];
    if (!allDone || QLIBCFileGetKeyValue(kSettings, "counter", value, sizeof value, 0) <= 0) {
        return -1;
    }
    return atoi(value);
}

}  // namespace

TEST(AtomicRewrite, ReadModifyWriteUnderTheLockLosesNoUpdate)
{
    // Without the lock around the read, updates overwrite each other, and
    // the count shows it.
    constexpr int kUpdates = kWorkers * kIncrements;
    int unlocked = CountConcurrently(false);
    ASSERT_GT(unlocked, 0);
    EXPECT_LE(unlocked, kUpdates - (kWorkers - 1));
    std::cout << "without the lock around the read: " << kUpdates - unlocked << " of " << kUpdates
              << " updates lost\n";

    EXPECT_EQ(CountConcurrently(true), kUpdates);
}
