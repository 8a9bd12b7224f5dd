// The USB copy button's destination: clearing it, the room it needs, what
// takes its place when it goes away, and the button's signal.

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "support/harness/test_pauses.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_calls.h"

namespace {

using Signals = std::vector<std::string>;

const char kShares[] =
    "[public]\n\tpath=/volume1/public\n"
    "[Data]\n\tpath=/volume1/Data\n"
    "[Photos]\n\tpath=/volume2/Photos\n";

const std::string kInfo = "/etc/kestinfo.conf";
const std::string kCamera = "/usr/kest/bin/kestusbcam";

class UsbCopy : public kest::test::ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        kest::test::WriteDefaults({"usbcopy"});
        kest::test::MountVolume("/volume1", 16 << 20);
        kest::test::MountVolume("/volume2", 8 << 20);
        kest::test::MountVolume("/volumeUSB1/usbshare1-1", 16 << 20);
        kest::test::WriteFile("/volume2/Photos/.keep", "");
        kest::test::InstallStandIn(kCamera, "exit 0");
        WriteConf(kShares);
    }

    // The hardware daemon, which drives the copy button.
    static kest::test::NamedProcess Daemon()
    {
        return kest::test::NamedProcess("/usr/kest/sbin/scemd", {}, KEST_USBCOPY_DAEMON_PID);
    }

    // A USB disk being applied, mounted with `bytes` of data on it.
    static void Applying(uint64_t bytes)
    {
        kest::test::WriteSettings(
            KEST_USBCOPY_APPLYING,
            {{"usbcopydev", "sdq1"}, {"usbcopypath", "/volumeUSB1/usbshare1-1"}});
        kest::test::WriteFile("/volumeUSB1/usbshare1-1/data", std::string(bytes, 'd'));
    }

    static int SetTo(const char *name)
    {
        KESTSHARE *share = name != nullptr ? Get(name) : nullptr;
        int rc = USBCopySetDestFolder(KEST_USBCOPY_USB, share);
        KESTShareFree(share);
        return rc;
    }
};

}  // namespace

TEST_F(UsbCopy, ClearingTheDestinationTellsTheButtonNoCopyIsPossible)
{
    kest::test::NamedProcess daemon = Daemon();
    EXPECT_EQ(SetTo(nullptr), 0);
    EXPECT_EQ(kest::test::ReadFile(kInfo), "usbcopyfolder=\"\"\n");
    EXPECT_EQ(daemon.TakeSignals(), Signals{"USR2"});
    EXPECT_EQ(USBCopySetDestFolder(KEST_USBCOPY_SD, nullptr), 0);
    EXPECT_EQ(kest::test::SettingValue(kInfo, "sdcopyfolder"), "");
    EXPECT_EQ(daemon.TakeSignals(), Signals{"USR2"});
    EXPECT_EQ(USBCopySetDestFolder(0, nullptr), -1);
    EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, "Bad parameter"));
    EXPECT_EQ(USBCopySetDestFolder(3, nullptr), -1);
    EXPECT_EQ(daemon.TakeSignals(), Signals{});
}

TEST_F(UsbCopy, TheDisksDataMustFitStrictlyIntoTheDestination)
{
    kest::test::NamedProcess daemon = Daemon();
    struct Case {
        const char *what;
        uint64_t data;
        Signals signals;
    };
    // /volume2 has 8 MiB free; the USB disk's data is counted in pages.
    const Case cases[] = {
        {"as much data as free space", 8 << 20, {"USR2"}},
        {"one page less", (8 << 20) - 4096, {"USR1"}},
        {"more", (8 << 20) + 1, {"USR2"}},
        {"nothing", 0, {"USR1"}},
    };
    for (const Case &c : cases) {
        Applying(c.data);
        EXPECT_EQ(SetTo("Photos"), 0) << c.what;
        EXPECT_EQ(daemon.TakeSignals(), c.signals) << c.what;
    }
    EXPECT_EQ(kest::test::SettingValue(kInfo, "usbcopyfolder"), "Photos");
    EXPECT_TRUE(kest::test::StandInCalls().empty()) << "a disk is being applied";
}

TEST_F(UsbCopy, WithoutADiskBeingAppliedTheCameraHelperLooks)
{
    kest::test::NamedProcess daemon = Daemon();
    std::vector<std::string> calls =
        kest::test::StandInCallsDuring([] { EXPECT_EQ(SetTo("Data"), 0); });
    EXPECT_EQ(calls, std::vector<std::string>{kCamera + " --detect"});
    EXPECT_EQ(daemon.TakeSignals(), Signals{});

    // A device without its mount path, or a path that is not there: nothing is told.
    kest::test::WriteSettings(KEST_USBCOPY_APPLYING, {{"usbcopydev", "sdq1"}});
    EXPECT_EQ(SetTo("Data"), 0);
    kest::test::WriteSettings(KEST_USBCOPY_APPLYING,
                              {{"usbcopydev", "sdq1"}, {"usbcopypath", "/volumeUSB9/x"}});
    EXPECT_EQ(SetTo("Data"), 0);
    EXPECT_EQ(daemon.TakeSignals(), Signals{});
    EXPECT_EQ(kest::test::StandInCalls().size(), 1u);

    // What another user laid at the name tells nothing of a disk, and is
    // left where it is.
    Applying(0);
    ASSERT_EQ(chown(KEST_USBCOPY_APPLYING, 65534, 65534), 0);
    const std::string laid = kest::test::ReadFile(KEST_USBCOPY_APPLYING);
    calls = kest::test::StandInCallsDuring([] { EXPECT_EQ(SetTo("Data"), 0); });
    EXPECT_EQ(calls, std::vector<std::string>{kCamera + " --detect"});
    EXPECT_EQ(daemon.TakeSignals(), Signals{});
    struct stat st = {};
    ASSERT_EQ(lstat(KEST_USBCOPY_APPLYING, &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(kest::test::ReadFile(KEST_USBCOPY_APPLYING), laid);
}

TEST_F(UsbCopy, AMissingOrVanishedDestinationFallsBackToPublic)
{
    kest::test::NamedProcess daemon = Daemon();
    struct Case {
        const char *stored;  // null: no key
        const char *read;
    };
    const Case cases[] = {
        {nullptr, "public"}, {"Gone", "public"}, {"Data", "Data"}, {"DATA", "DATA"}, {"", ""},
    };
    for (const Case &c : cases) {
        kest::test::WriteFile(
            kInfo, c.stored != nullptr ? "usbcopyfolder=\"" + std::string(c.stored) + "\"\n" : "");
        char name[64] = "untouched";
        ASSERT_EQ(USBCopyGetDestFolder(KEST_USBCOPY_USB, name, sizeof name), 0) << c.read;
        EXPECT_STREQ(name, c.read);
        EXPECT_EQ(kest::test::SettingValue(kInfo, "usbcopyfolder"), c.read);
    }
    char name[64];
    EXPECT_EQ(USBCopyGetDestFolder(KEST_USBCOPY_USB, nullptr, 4), -1);
    EXPECT_EQ(USBCopyGetDestFolder(7, name, sizeof name), -1);
    EXPECT_TRUE(
        kest::test::LoggedWith(LOG_ERR, "Failed to get destination folder of USB device copy"));
}

TEST_F(UsbCopy, ADestinationThatCannotBeLookedUpStays)
{
    // Another process holds the share database's lock past every wait: the
    // share named is not known to be gone.
    kest::test::NamedProcess daemon = Daemon();
    kest::test::WriteFile(kInfo, "usbcopyfolder=\"Data\"\n");
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    kest::test::LockHolder holder("lock_smb", LOCK_EX);
    kest::test::TestPauses pauses;
    char name[64] = "untouched";
    EXPECT_EQ(USBCopyGetDestFolder(KEST_USBCOPY_USB, name, sizeof name), -1);
    EXPECT_EQ(kest::test::ReadFile(kInfo), "usbcopyfolder=\"Data\"\n");
    EXPECT_EQ(daemon.TakeSignals(), Signals{});
    EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, "share [Data] cannot be read"));
    holder.Release();
    ASSERT_EQ(USBCopyGetDestFolder(KEST_USBCOPY_USB, name, sizeof name), 0);
    EXPECT_STREQ(name, "Data");
}

TEST_F(UsbCopy, WithoutPublicAVanishedDestinationIsEmptied)
{
    kest::test::NamedProcess daemon = Daemon();
    WriteConf("[Data]\n\tpath=/volume1/Data\n");
    kest::test::WriteFile(kInfo, "usbcopyfolder=\"Gone\"\n");
    char name[64] = "untouched";
    ASSERT_EQ(USBCopyGetDestFolder(KEST_USBCOPY_USB, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(kest::test::ReadFile(kInfo), "usbcopyfolder=\"\"\n");
    EXPECT_EQ(daemon.TakeSignals(), Signals{"USR2"});
    EXPECT_EQ(CheckUsbDefaultFolderExist(KEST_USBCOPY_USB, name, sizeof name), 0);
}

TEST_F(UsbCopy, AShareThatGoesAwayHandsTheDestinationOn)
{
    kest::test::NamedProcess daemon = Daemon();
    struct Case {
        const char *current;
        const char *leaving;
        int rc;
        const char *after;
    };
    const Case cases[] = {
        {"Data", "Photos", 0, "Data"},
        {"Data", "Data", 1, "public"},
        {"public", "public", 1, ""},
        {"Data", "data", 0, "Data"},  // names are compared byte for byte
    };
    for (const Case &c : cases) {
        kest::test::WriteFile(kInfo, "usbcopyfolder=\"" + std::string(c.current) + "\"\n");
        EXPECT_EQ(USBCopyResetShareFolder(KEST_USBCOPY_USB, c.current, c.leaving), c.rc)
            << c.leaving;
        EXPECT_EQ(kest::test::SettingValue(kInfo, "usbcopyfolder"), c.after) << c.leaving;
    }
    EXPECT_EQ(USBCopyResetShareFolder(0, "Data", "Data"), -1);
    EXPECT_EQ(USBCopyResetShareFolder(KEST_USBCOPY_SD, nullptr, "Data"), -1);
    EXPECT_EQ(USBCopyResetShareFolder(3, "Data", "Data"), -1);
}

TEST_F(UsbCopy, TheDefaultShareIsNamedAsConfigured)
{
    WriteConf("[Public]\n\tpath=/volume1/public\n");
    char name[7];
    EXPECT_EQ(CheckUsbDefaultFolderExist(KEST_USBCOPY_SD, name, sizeof name), 1);
    EXPECT_STREQ(name, "Public");
    EXPECT_EQ(CheckUsbDefaultFolderExist(KEST_USBCOPY_SD, name, 6), -1) << "no room for its NUL";
    EXPECT_EQ(CheckUsbDefaultFolderExist(0, name, sizeof name), -1);
    EXPECT_EQ(CheckUsbDefaultFolderExist(KEST_USBCOPY_USB, nullptr, 7), -1);
}

TEST_F(UsbCopy, OnlyAModelWithACopyButtonIsSignalled)
{
    kest::test::NamedProcess daemon = Daemon();
    kest::test::WriteDefaults();
    Applying(0);
    EXPECT_EQ(SetTo("Data"), 0);
    EXPECT_EQ(SetTo(nullptr), 0);
    EXPECT_EQ(kest::test::SettingValue(kInfo, "usbcopyfolder"), "");
    EXPECT_EQ(daemon.TakeSignals(), Signals{}) << "stored, nothing sent";
    EXPECT_EQ(KESTUsbCopyButtonNotify(KEST_USBCOPY_CANNOT_COPY), -1);
    kest::test::WriteDefaults({"sdcopy"});
    EXPECT_EQ(KESTUsbCopyButtonNotify(KEST_USBCOPY_CAN_COPY), 0);
    EXPECT_EQ(KESTUsbCopyButtonNotify(SIGTERM), -1) << "only the two button signals";
    EXPECT_EQ(daemon.TakeSignals(), Signals{"USR1"});
    unlink(KEST_USBCOPY_DAEMON_PID);
    EXPECT_EQ(KESTUsbCopyButtonNotify(KEST_USBCOPY_CAN_COPY), -1);
}
