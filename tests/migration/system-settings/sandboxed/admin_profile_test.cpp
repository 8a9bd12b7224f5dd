// The admin's shell profile goes from the home folders, which are reached
// through "/var/services": a folder everyone may write, so that what a user
// lays there or in a home never turns the removal onto a file of root's.

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migration_steps.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"

using kest::test::Exists;
using kest::test::WriteFile;

// Lays six arrangements of the home folders in turn, calls UpdateProfile on each and looks whether
// the profile went. Every round starts from a wiped and rebuilt tree, over which the case's lay
// function puts its own links or files. UpdateProfile must return 0 whether it removes the profile
// or leaves it, and root's file under /etc/kest-victim must outlive each round.
TEST(AdminProfile, RemovedOnlyThroughTheSystemsOwnWay)
{
    const std::string victim = "/etc/kest-victim/admin/.profile";
    const std::string profile = "/volume1/homes/admin/.profile";
    const uid_t user = kest::test::kPlantingUser;
    struct Case {
        const char *what;
        std::function<void()> lay;
        bool removed;
    };
    auto homesLink = [](const char *target, uid_t owner) {
        ASSERT_EQ(symlink(target, "/var/services/homes"), 0);
        // lchown changes the owner of the link itself; chown would follow it to the target.
        ASSERT_EQ(lchown("/var/services/homes", owner, owner), 0);
    };
    const Case cases[] = {
        {"the system's link", [&] { homesLink("/volume1/homes", 0); }, true},
        {"a relative link of the system's", [&] { homesLink("../../volume1/homes", 0); }, true},
        {"a folder of root's", [&] { WriteFile("/var/services/homes/admin/.profile", "p"); }, true},
        {"a user's link", [&] { homesLink("/etc/kest-victim", user); }, false},
        {"a second name of another link of root's",
         [&] {
             ASSERT_EQ(symlink("/etc/kest-victim", "/etc/kest-rootlink"), 0);
             // On Linux link() does not follow a symlink, so homes becomes a hard link to root's
             // own link. Its owner is 0 as in the first case, yet the removal must not go through
             // it.
             ASSERT_EQ(link("/etc/kest-rootlink", "/var/services/homes"), 0);
         },
         false},
        {"the admin's folder swapped for a link",
         [&] {
             homesLink("/volume1/homes", 0);
             ASSERT_EQ(unlink(profile.c_str()), 0);
             ASSERT_EQ(rmdir("/volume1/homes/admin"), 0);
             ASSERT_EQ(symlink("/etc/kest-victim/admin", "/volume1/homes/admin"), 0);
             ASSERT_EQ(lchown("/volume1/homes/admin", 1024, 100), 0);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system("rm -rf /var/services /volume1/homes /etc/kest-victim /etc/kest-rootlink"),
                  0);
        ASSERT_EQ(mkdir("/var/services", 0777), 0);
        // The mode given to mkdir passes through the umask: 022 would leave 0755.
        ASSERT_EQ(chmod("/var/services", 0777), 0);
        WriteFile(victim, "root's\n", 0600);
        WriteFile(profile, "admin's\n", 0644);
        ASSERT_EQ(chown("/volume1/homes/admin", 1024, 100), 0);
        c.lay();
        WriteFile("/etc.defaults/profile", "export PATH=/bin\n");
        EXPECT_EQ(UpdateProfile(), 0);
        EXPECT_TRUE(Exists(victim));
        // Looked up through the path as laid: behind the user's link this name is the victim
        // itself, which has to be there still.
        EXPECT_EQ(Exists("/var/services/homes/admin/.profile"), !c.removed);
    }
}
