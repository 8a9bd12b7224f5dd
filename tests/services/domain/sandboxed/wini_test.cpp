// The Samba switch and the web file manager's domain share caches.

#include <gtest/gtest.h>
#include <sys/file.h>

#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "wini.h"

using kest::test::Exists;
using kest::test::WriteFile;
using kest::test::WriteSettings;

// The value is compared without regard to case. An empty value and a missing key both count as
// "no".
TEST(Wini, SambaRunsWhenItsSettingIsYes)
{
    const struct {
        const char *value;
        int running;
    } cases[] = {{"yes", 1}, {"YES", 1}, {"no", 0}, {"", 0}};
    for (const auto &c : cases) {
        WriteSettings("/etc/kestinfo.conf", {{"runsamba", c.value}});
        EXPECT_EQ(WINIIsRunSamba(), c.running) << c.value;
    }
    WriteSettings("/etc/kestinfo.conf", {});
    EXPECT_EQ(WINIIsRunSamba(), 0);

    // A reader shares the settings lock with other readers.
    WriteSettings("/etc/kestinfo.conf", {{"runsamba", "yes"}});
    // The folder of the lock files must exist before the holder below can open its lock.
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    // The holder keeps a shared lock during the call. Had WINIIsRunSamba asked for an exclusive
    // one, it could not have got it.
    kest::test::LockHolder reader("lock_kestinfo", LOCK_SH);
    EXPECT_EQ(WINIIsRunSamba(), 1);
}

TEST(Wini, OnlyTheDomainShareCachesAreCleared)
{
    // This has to come first, because writing the files below creates the folder.
    EXPECT_EQ(WINIWebfmValidShareClear(), -1) << "no cache folder";
    WriteFile("/tmp/webfm/alice.webfm.domain.validshare", "");
    WriteFile("/tmp/webfm/webfm.domain.validshare", "");
    // A long user name and a further ending after "validshare" must not keep a cache from being
    // recognised.
    WriteFile("/tmp/webfm/a-very-long-user-name-of-a-trusted-domain.webfm.domain.validshare.cache",
              "");
    // Lacks the ".domain" part, so it belongs to a local user and has to stay.
    WriteFile("/tmp/webfm/alice.webfm.validshare", "");
    EXPECT_EQ(WINIWebfmValidShareClear(), 0);
    EXPECT_FALSE(Exists("/tmp/webfm/alice.webfm.domain.validshare"));
    EXPECT_FALSE(Exists("/tmp/webfm/webfm.domain.validshare"));
    EXPECT_FALSE(Exists(
        "/tmp/webfm/a-very-long-user-name-of-a-trusted-domain.webfm.domain.validshare.cache"));
    EXPECT_TRUE(Exists("/tmp/webfm/alice.webfm.validshare"));
}
