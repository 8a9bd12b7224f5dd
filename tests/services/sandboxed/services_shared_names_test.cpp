// The services' names in /tmp: the domain fetches' pid files, the network
// recovery markers and the web file manager's folder. Whatever another user
// lays there is never taken for root's, never followed and never waited on.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "file_trust.h"
#include "kest_net_service.h"
#include "qlib_szlist.h"
#include "services/sandboxed/domain_appliance.h"
#include "shared_names.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/syslog_capture.h"
#include "wini.h"
#include "wini_domain_list.h"

namespace {

using kest::test::Exists;
using kest::test::Plant;
using kest::test::Plants;
using kest::test::ReadFile;
using kest::test::WriteFile;

// What stands at a name, to tell later whether it was left alone.
struct StandingAt {
    explicit StandingAt(const std::string &path) : there(lstat(path.c_str(), &st) == 0) {}
    bool SameAt(const std::string &path) const
    {
        struct stat now = {};
        bool is = lstat(path.c_str(), &now) == 0;
        return is == there && (!there || (now.st_ino == st.st_ino && now.st_mode == st.st_mode &&
                                          now.st_uid == st.st_uid));
    }
    struct stat st = {};
    bool there;
};

class ServicesSharedNames : public kest::test::DomainAppliance {
protected:
    void SetUp() override
    {
        DomainAppliance::SetUp();
        kest::test::LayRootCanary();
        WriteFile(kest::test::kSmbConf,
                  "[global]\n\tworkgroup=CORP\n\trealm=CORP.EXAMPLE\n"
                  "\tsecurity=ads\n\tpassword server=10.0.0.5\n");
        domain.trusted = {{"SUB", "sub.corp.example", "S-1-5-21-9", {"carol"}, {"Sub Users"}}};
        InstallTools();
        ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
    }

public:
    // A fetch of domain names over whatever stands at its pid file's name.
    static void PidFile(const Plant &plant, int kind, const char *pidFile, const char *database)
    {
        kest::test::ClearName(pidFile);
        unlink(database);
        plant.lay(pidFile);
        const StandingAt laid(pidFile);
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        for (const char *name : {"CORP", "SUB"}) {
            QLIBCSzListPush(&list, name);
        }
        int rc = 0;
        {
            kest::test::HangGuard guard(plant.what);
            rc = WINIGetDomainUGEx(kind, &list);
        }
        QLIBCSzListFree(list);
        if (plant.rootsOwn) {
            // Root's own pid file is a running fetch's, even without a pid.
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(kest::test::SyslogLike(
                LOG_ERR,
                "wini_get_domain_ug_ex.cpp:%d Other process are updating the domain user/group."));
            EXPECT_TRUE(laid.SameAt(pidFile));
            return;
        }
        // Anything else names no fetch: this one runs, its own pid file
        // taking the name and going with it.
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(Exists(database));
        EXPECT_FALSE(Exists(pidFile));
        EXPECT_EQ(kest::test::RootLeftovers(pidFile), std::vector<std::string>{});
    }

    // The recovery markers go with a service change: whatever stands there
    // counts as no marker afterwards.
    static void RecoveryMarker(const Plant &plant, const char *marker)
    {
        kest::test::ClearName(marker);
        plant.lay(marker);
        {
            kest::test::HangGuard guard(plant.what);
            EXPECT_GE(QLIBNetService(KEST_SERVICE_RECOVERY_MARKERS, KEST_SERVICE_STOP, nullptr), 0);
        }
        EXPECT_FALSE(kest::core::SharedMarker(marker));
        EXPECT_EQ(kest::test::RootLeftovers(marker), std::vector<std::string>{});
    }

    // The web file manager's folder is its own, whoever made it: only its
    // domain share caches go, links among them as links, and a link at its
    // name is never followed.
    static void WebfmFolder(const Plant &plant)
    {
        const std::string folder = KEST_WEBFM_FOLDER;
        kest::test::ClearName(folder);
        plant.lay(folder);
        struct stat st = {};
        const bool isFolder = lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (isFolder) {
            WriteFile(folder + "/alice.webfm.domain.validshare", "");
            ASSERT_EQ(symlink(kest::test::kRootCanaryInTmp,
                              (folder + "/bob.webfm.domain.validshare").c_str()),
                      0);
        }
        int rc = 0;
        {
            kest::test::HangGuard guard(plant.what);
            rc = WINIWebfmValidShareClear();
        }
        EXPECT_EQ(rc, isFolder ? 0 : -1);
        if (isFolder) {
            EXPECT_FALSE(Exists(folder + "/alice.webfm.domain.validshare"));
            struct stat link = {};
            EXPECT_NE(lstat((folder + "/bob.webfm.domain.validshare").c_str(), &link), 0);
            EXPECT_TRUE(Exists(folder + "/inside")) << "nothing else of the folder goes";
        }
    }
};

struct ServicesDriver {
    const char *row;
    void (*sweep)(const Plant &plant);
};

// The services' rows of the table, each with what drives it.
const ServicesDriver kServicesDrivers[] = {
    {KEST_DOMAIN_USER_PID_FILE,
     [](const Plant &plant) {
         ServicesSharedNames::PidFile(plant, WINI_DOMAIN_USER, KEST_DOMAIN_USER_PID_FILE,
                                      WINI_DOMAIN_USER_DB);
     }},
    {KEST_DOMAIN_GROUP_PID_FILE,
     [](const Plant &plant) {
         ServicesSharedNames::PidFile(plant, WINI_DOMAIN_GROUP, KEST_DOMAIN_GROUP_PID_FILE,
                                      WINI_DOMAIN_GROUP_DB);
     }},
    {KEST_NET_RECOVER_MARKER,
     [](const Plant &plant) {
         ServicesSharedNames::RecoveryMarker(plant, KEST_NET_RECOVER_MARKER);
     }},
    {KEST_NET_RECOVER_STATUS_MARKER,
     [](const Plant &plant) {
         ServicesSharedNames::RecoveryMarker(plant, KEST_NET_RECOVER_STATUS_MARKER);
     }},
    {KEST_WEBFM_FOLDER, [](const Plant &plant) { ServicesSharedNames::WebfmFolder(plant); }},
};

TEST(ServicesSharedNamesTable, EveryNameOfTheServicesHasADriver)
{
    for (const kest::core::SharedName *row = kest::core::SharedNames(); row->path != nullptr;
         ++row) {
        if (strcmp(row->user, "services") != 0) {
            continue;
        }
        bool driven = false;
        for (const ServicesDriver &driver : kServicesDrivers) {
            driven = driven || strcmp(driver.row, row->path) == 0;
        }
        EXPECT_TRUE(driven) << row->path;
    }
}

TEST_F(ServicesSharedNames, WhateverIsLaidAtANameIsNeverRoots)
{
    for (const ServicesDriver &driver : kServicesDrivers) {
        for (const Plant &plant : Plants()) {
            SCOPED_TRACE(std::string(driver.row) + ": " + plant.what);
            driver.sweep(plant);
            EXPECT_TRUE(kest::test::RootCanaryIntact());
        }
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/domain_user.pid] is not root's own file (owner "
        "1025, mode 0666): put aside as [/tmp/domain_user.pid.%s]"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "wini_webfm_valid_share_clear.cpp:%d [/tmp/webfm] is no folder to clear, "
        "errno=Not a directory"));
}

// A link at the folder's name to a folder of root's holding caches of its
// own: nothing in it goes.
TEST_F(ServicesSharedNames, TheWebFileManagersFolderIsNeverReachedThroughALink)
{
    WriteFile("/etc/webfm-kept/root.webfm.domain.validshare", "root's\n");
    ASSERT_EQ(symlink("/etc/webfm-kept", KEST_WEBFM_FOLDER), 0);
    EXPECT_EQ(WINIWebfmValidShareClear(), -1);
    EXPECT_EQ(ReadFile("/etc/webfm-kept/root.webfm.domain.validshare"), "root's\n");
}

}  // namespace
