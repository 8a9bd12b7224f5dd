// The accounts of a business appliance: a user's creation or deletion and a
// group member change, each timed as the next lookup that finds the change,
// and both sets opened after a group member change; a user lookup by name;
// the domain user database build. Floors: reading the account sources and
// writing files of the databases' sizes; one page read; reading the domain's
// list and writing a file of its database's size.

#include "scale_accounts.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "kest_group.h"
#include "kest_user.h"
#include "support/appliance/appliance.h"
#include "wini.h"
#include "wini_domain_list.h"

namespace kest::tools {

namespace {

using kest::test::WriteFile;

const char *const kUserSources[] = {"/etc/passwd", "/etc/shadow", "/etc/kestuser.conf",
                                    "/etc/kestappprivilege.conf",
                                    "/usr/kest/etc/private/smbpasswd"};
const char *const kGroupSources[] = {"/etc/group", "/etc/group_desc"};
const char *const kUserDbs[] = {".name", ".misc", ".shadow", ".smb", ".uid", ".appprivilege"};
const char *const kGroupDbs[] = {".name", ".id", ".desc"};

// Settled rows: each write of a source gets a time of its own, long past, as
// when the change came long before the lookup.
time_t stamp = 1700000000;

void Stamp(const char *path)
{
    struct utimbuf times = {stamp, stamp};
    Check(utime(path, &times) == 0, std::string("stamping ") + path);
    ++stamp;
}

// Rows right after a change: the sources keep the times of their writing,
// and the change comes in a second of its own after the build before it, so
// that a set comparing whole seconds can see it too.
void NextSecond()
{
    const time_t now = time(nullptr);
    while (time(nullptr) == now) {
        usleep(1000);
    }
}

std::string UserName(int i)
{
    return "user" + std::to_string(i);
}

// The sources of `users` accounts, their lines as the account tools write
// them; every user in "users", twenty in each of fifty teams.
struct Accounts {
    std::string passwd, shadow, conf, smb, group;

    explicit Accounts(int users)
    {
        passwd = "root:x:0:0:root:/root:/bin/sh\n";
        shadow = "root:*:18000:0:99999:7:::\n";
        conf = "#$_@UID__INDEX@_$" + std::to_string(1026 + users) + "$\n";
        std::string members;
        for (int i = 1; i <= users; ++i) {
            AddUser(i);
            members += (i > 1 ? "," : "") + UserName(i);
        }
        group = "#$_@GID__INDEX@_$70000$\nusers:x:100:" + members + "\nstaff:x:1000:user1\n";
        for (int team = 1; team <= 50; ++team) {
            std::string list;
            for (int i = 0; i < 20; ++i) {
                list += (i > 0 ? "," : "") + UserName((team * 20 + i) % users + 1);
            }
            group += "team" + std::to_string(team) + ":x:" + std::to_string(2000 + team) + ":" +
                     list + "\n";
        }
        group += "nogroup:x:65534:\n";
    }

    void AddUser(int i)
    {
        const std::string name = UserName(i);
        const std::string uid = std::to_string(1025 + i);
        passwd += name + ":x:" + uid + ":100::/var/services/homes/" + name + ":/sbin/nologin\n";
        shadow += name + ":$1$salt$0123456789abcdefghijkl:18000:0:99999:7:::\n";
        conf += name + ":3:quota=10G\n";
        smb += name + ":" + uid +
               ":XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:0123456789ABCDEF0123456789ABCDEF:[U          ]:"
               "LCT-5F000000:\n";
    }

    void WriteUsers(bool stamped = true) const
    {
        WriteFile("/etc/passwd", passwd);
        WriteFile("/etc/shadow", shadow, 0600);
        WriteFile("/etc/kestuser.conf", conf);
        WriteFile("/etc/kestappprivilege.conf", "");
        WriteFile("/usr/kest/etc/private/smbpasswd", smb, 0600);
        for (const char *path : kUserSources) {
            if (stamped) {
                Stamp(path);
            }
        }
    }

    void WriteGroups(const std::string &text, bool stamped = true) const
    {
        WriteFile("/etc/group", text);
        WriteFile("/etc/group_desc", "users:Every user\nstaff:The staff\n");
        for (const char *path : kGroupSources) {
            if (stamped) {
                Stamp(path);
            }
        }
    }
};

// Both sets built from the sources as they are, outside what is measured.
void BuildBoth()
{
    Check(KESTUserDBRebuild() == 0 && KESTGroupDBRebuild() == 0, "the account databases");
}

bool UserFound(const std::string &name)
{
    KESTUSER *user = nullptr;
    int rc = KESTUserGet(name.c_str(), &user);
    KESTUserFree(user);
    return rc == 0;
}

// What a change to a set cannot avoid: its sources read, files of its
// databases' sizes written.
struct SetFloor {
    std::vector<std::string> sources;
    std::vector<std::string> files;

    SetFloor(const char *const *paths, size_t pathCount, const std::string &base,
             const char *const *suffixes, size_t suffixCount)
    {
        sources.assign(paths, paths + pathCount);
        for (size_t i = 0; i < suffixCount; ++i) {
            struct stat st = {};
            const std::string path = base + suffixes[i] + ".3827";
            Check(stat(path.c_str(), &st) == 0, "the database " + path);
            files.push_back(std::string(static_cast<size_t>(st.st_size), 'd'));
        }
    }

    void operator()() const
    {
        for (const std::string &source : sources) {
            Slurp(source);
        }
        for (size_t i = 0; i < files.size(); ++i) {
            Spill("/tmp/.db.floor" + std::to_string(i), files[i]);
        }
    }
};

void ChangeRows(int users, int rounds, std::vector<Row> &rows)
{
    const std::string size = std::to_string(users) + " users";
    Accounts base(users);
    Accounts added = base;
    added.AddUser(users + 1);
    const std::string newName = UserName(users + 1);
    base.WriteUsers();
    base.WriteGroups(base.group);
    BuildBoth();
    const SetFloor userFloor(kUserSources, sizeof kUserSources / sizeof kUserSources[0],
                             KEST_USER_DB_BASE, kUserDbs, sizeof kUserDbs / sizeof kUserDbs[0]);
    const SetFloor groupFloor(kGroupSources, sizeof kGroupSources / sizeof kGroupSources[0],
                              KEST_GROUP_DB_BASE, kGroupDbs,
                              sizeof kGroupDbs / sizeof kGroupDbs[0]);

    // A member joins "staff": its record changes, the 'users' group's not.
    std::string joined = base.group;
    joined.replace(joined.find("staff:x:1000:user1"), 18, "staff:x:1000:user1,user2");
    for (bool settled : {true, false}) {
        const std::string when = settled ? "" : ", right after";
        // Before the change: the sets built from the sources as they were.
        auto before = [&](const Accounts &users, const std::string &groups) {
            users.WriteUsers(settled);
            users.WriteGroups(groups, settled);
            BuildBoth();
            if (!settled) {
                NextSecond();
            }
        };
        auto groupChanged = [&] {
            before(base, base.group);
            base.WriteGroups(joined, settled);
        };
        rows.push_back(Measure(
            "user creation" + when + ": the next lookup", size, rounds,
            [&] { Check(UserFound(newName), "the new user's lookup"); }, userFloor,
            [&] {
                before(base, base.group);
                added.WriteUsers(settled);
            }));
        rows.push_back(Measure(
            "user deletion" + when + ": the next lookup", size, rounds,
            [&] { Check(!UserFound(newName), "the lookup after a deletion"); }, userFloor,
            [&] {
                before(added, base.group);
                base.WriteUsers(settled);
            }));
        rows.push_back(Measure(
            "group member change" + when + ": the next lookup", size, rounds,
            [] {
                KEST_GROUP_DB *groups = KESTGroupDBOpenDefault();
                char stored[64];
                bool found = groups != nullptr &&
                             KESTGroupDBCheckExists(groups, "STAFF", 5, stored, sizeof stored) == 1;
                KESTGroupDBClose(groups);
                Check(found, "the group's lookup");
            },
            groupFloor, groupChanged));
        // As a login after an administrator's group edit: both sets opened,
        // the user set current, the group set brought up to date.
        rows.push_back(Measure(
            "group member change" + when + ": both sets opened", size, rounds,
            [] {
                KEST_USER_DB *users = KESTUserDBOpenDefault();
                KEST_GROUP_DB *groups = KESTGroupDBOpenDefault();
                const bool opened = users != nullptr && groups != nullptr;
                if (users != nullptr) {
                    KESTUserDBClose(users);
                }
                if (groups != nullptr) {
                    KESTGroupDBClose(groups);
                }
                Check(opened, "both account sets");
            },
            groupFloor, groupChanged));
        // A login as it comes: the user set opened and closed, then the group
        // set; after an edit of /etc/group alone, and after a user's creation
        // looked up (the user set rebuilt) with that edit.
        auto login = [] {
            KEST_USER_DB *users = KESTUserDBOpenDefault();
            Check(users != nullptr, "the user set");
            KESTUserDBClose(users);
            KEST_GROUP_DB *groups = KESTGroupDBOpenDefault();
            Check(groups != nullptr, "the group set");
            KESTGroupDBClose(groups);
        };
        auto groupFileAlone = [&](const std::string &groups) {
            WriteFile("/etc/group", groups);
            if (settled) {
                Stamp("/etc/group");
            }
        };
        rows.push_back(Measure("group member change" + when + ", /etc/group alone: a login", size,
                               rounds, login, groupFloor, [&] {
                                   before(base, base.group);
                                   groupFileAlone(joined);
                               }));
        rows.push_back(Measure("user creation, then a group member change" + when + ": a login",
                               size, rounds, login, groupFloor, [&] {
                                   before(base, base.group);
                                   added.WriteUsers(settled);
                                   Check(UserFound(newName), "the new user's lookup");
                                   groupFileAlone(joined);
                               }));
        rows.push_back(Measure("user creation" + when + ": a login after the user's lookup", size,
                               rounds, login, groupFloor, [&] {
                                   before(base, base.group);
                                   added.WriteUsers(settled);
                                   Check(UserFound(newName), "the new user's lookup");
                               }));
    }

    // Lookups of users spread over the set, the set current.
    base.WriteGroups(base.group);
    BuildBoth();
    constexpr int kLookups = 1000;
    std::vector<std::string> names;
    for (int i = 0; i < kLookups; ++i) {
        names.push_back(UserName(static_cast<int>((i * 7919L) % users) + 1));
    }
    struct stat st = {};
    const std::string nameDb = std::string(KEST_USER_DB_BASE) + ".name.3827";
    Check(stat(nameDb.c_str(), &st) == 0 && st.st_size >= 4096, "the user name database");
    const off_t pages = st.st_size / 4096;
    std::vector<char> page(4096);
    rows.push_back(Measure(
        "user lookup by name, x1000", size, rounds,
        [&] {
            for (const std::string &name : names) {
                Check(UserFound(name), "a lookup by name");
            }
        },
        [&] {
            // Each lookup a request of its own: the file opened, one page read.
            for (int i = 0; i < kLookups; ++i) {
                int fd = open(nameDb.c_str(), O_RDONLY | O_CLOEXEC);
                Check(fd >= 0 &&
                          pread(fd, page.data(), page.size(), (i * 7919L % pages) * 4096) > 0,
                      "a page read");
                close(fd);
            }
        }));
}

void DomainRow(int users, int rounds, std::vector<Row> &rows)
{
    const std::string list = "/usr/kest/etc/private/domain_user.CORP";
    std::string text;
    for (int i = 1; i <= users; ++i) {
        text += "CORP\\" + UserName(i) + "\r\n";
    }
    WriteFile("/usr/kest/etc/private/domain_list", "CORP\n");
    WriteFile(list, text);
    Check(WINIBuildDomainDB(WINI_DOMAIN_USER) == 0, "the first domain user database build");
    struct stat st = {};
    Check(stat(WINI_DOMAIN_USER_DB, &st) == 0, "the domain user database");
    const std::string database(static_cast<size_t>(st.st_size), 'd');
    rows.push_back(Measure(
        "domain user database build", std::to_string(users) + " users", rounds,
        [] { Check(WINIBuildDomainDB(WINI_DOMAIN_USER) == 0, "the domain user database build"); },
        [&] {
            Slurp(list);
            Spill("/usr/kest/etc/private/.db.floor", database);
        }));
}

}  // namespace

void AccountRows(const std::vector<int> &userCounts, const std::vector<int> &domainCounts,
                 int rounds, std::vector<Row> &rows)
{
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"maxdisks", "4"}});
    WriteFile("/etc/kestinfo.conf", "");
    for (int users : userCounts) {
        ChangeRows(users, rounds, rows);
    }
    for (int users : domainCounts) {
        DomainRow(users, rounds, rows);
    }
}

}  // namespace kest::tools
