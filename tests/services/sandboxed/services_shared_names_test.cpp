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

class ServicesSharedNames : public kest::test::DomainAppliance {
protected:
    void SetUp() override
    {
        DomainAppliance::SetUp();
        kest::test::LayRootCanary();
    }

public:
    // A fetch of domain names over whatever stands at its pid file's name.
    // Without smb.conf it ends right after its pid file did its work, with
    // the same failure as when the name is free.
    static void PidFile(const Plant &plant, int kind, const char *pidFile)
    {
        unlink(kest::test::kSmbConf);
        kest::test::ClearName(pidFile);
        plant.lay(pidFile);
        const kest::test::NameState laid(pidFile);
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        QLIBCSzListPush(&list, "CORP");
        int rc = 0;
        {
            kest::test::HangGuard guard(plant.what);
            rc = WINIGetDomainUGEx(kind, &list);
        }
        QLIBCSzListFree(list);
        EXPECT_EQ(rc, -1);
        if (plant.rootsOwn) {
            // Root's own pid file is a running fetch's, even without a pid.
            EXPECT_TRUE(kest::test::SyslogLike(
                LOG_ERR,
                "wini_get_domain_ug_ex.cpp:%d Other process are updating the domain user/group."));
            EXPECT_TRUE(laid.SameAt(pidFile));
            return;
        }
        // Anything else names no fetch: this one's own pid file took the
        // name and went with it.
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
    bool pidFile;  // swept with the pid files, the rest on their own
};

// The services' rows of the table, each with what drives it.
const ServicesDriver kServicesDrivers[] = {
    {KEST_DOMAIN_USER_PID_FILE,
     [](const Plant &plant) {
         ServicesSharedNames::PidFile(plant, WINI_DOMAIN_USER, KEST_DOMAIN_USER_PID_FILE);
     },
     true},
    {KEST_DOMAIN_GROUP_PID_FILE,
     [](const Plant &plant) {
         ServicesSharedNames::PidFile(plant, WINI_DOMAIN_GROUP, KEST_DOMAIN_GROUP_PID_FILE);
     },
     true},
    {KEST_NET_RECOVER_MARKER,
     [](const Plant &plant) {
         ServicesSharedNames::RecoveryMarker(plant, KEST_NET_RECOVER_MARKER);
     },
     false},
    {KEST_NET_RECOVER_STATUS_MARKER,
     [](const Plant &plant) {
         ServicesSharedNames::RecoveryMarker(plant, KEST_NET_RECOVER_STATUS_MARKER);
     },
     false},
    {KEST_WEBFM_FOLDER, [](const Plant &plant) { ServicesSharedNames::WebfmFolder(plant); }, false},
};

TEST(ServicesSharedNamesTable, EveryNameOfTheServicesHasADriver)
{
    EXPECT_EQ(
        kest::test::RowsWithoutDriver(kest::core::SharedNames(), "services", kServicesDrivers),
        std::vector<std::string>{});
}

void SweepServicesDrivers(bool pidFiles)
{
    kest::test::SweepDrivers(kServicesDrivers, [pidFiles](const ServicesDriver &driver) {
        return driver.pidFile == pidFiles;
    });
}

TEST_F(ServicesSharedNames, WhateverIsLaidAtAPidFileNamesNoFetch)
{
    SweepServicesDrivers(true);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/domain_user.pid] is not root's own file (owner "
        "1025, mode 0666): put aside as [/tmp/domain_user.pid.%s]"));
}

// No domain here: the markers and the folder want none.
TEST(ServicesSharedNamesAlone, WhateverIsLaidAtAMarkerOrTheCacheFolderIsNeverRoots)
{
    kest::test::LayRootCanary();
    SweepServicesDrivers(false);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "wini_webfm_valid_share_clear.cpp:%d [/tmp/webfm] is no folder to clear, "
        "errno=Not a directory"));
}

// A link at the folder's name to a folder of root's holding caches of its
// own: nothing in it goes.
TEST(ServicesSharedNamesAlone, TheWebFileManagersFolderIsNeverReachedThroughALink)
{
    WriteFile("/etc/webfm-kept/root.webfm.domain.validshare", "root's\n");
    ASSERT_EQ(symlink("/etc/webfm-kept", KEST_WEBFM_FOLDER), 0);
    EXPECT_EQ(WINIWebfmValidShareClear(), -1);
    EXPECT_EQ(ReadFile("/etc/webfm-kept/root.webfm.domain.validshare"), "root's\n");
}

}  // namespace
