// The system partition and first data volume by the model's RAID support.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_disk.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_get_key_value.h"
#include "support/harness/syslog_capture.h"

namespace {

// The answer is cached per process, and each test runs in its own.
void SetModel(const char *supportraid)
{
    kest::test::InstallGetKeyValueStandIn();
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf",
                              {{"maxdisks", "4"}, {"supportraid", supportraid}});
}

// Both paths go into the same buffer, so the second call also has to end its text properly over
// the first.
void ExpectDevices(const char *system, const char *data)
{
    char buf[32] = "";
    ASSERT_EQ(KESTDiskSysDevicePathGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, system);
    ASSERT_EQ(KESTDiskFirstDataDevicePathGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, data);
}

TEST(SystemDevice, IsAnArrayOnModelsWithRaid)
{
    SetModel("yes");
    // With RAID the paths are arrays: md0 for the system and md2 for the first data volume.
    ExpectDevices("/dev/md0", "/dev/md2");
    // The model is asked once for the process.
    EXPECT_EQ(
        kest::test::StandInCalls(),
        std::vector<std::string>{"/bin/get_key_value /etc.defaults/kestinfo.conf supportraid"});
}

TEST(SystemDevice, IsTheFirstDiskOnOtherModels)
{
    SetModel("no");
    // Without RAID both are partitions of the first disk, 1 for the system and 3 for the data.
    ExpectDevices("/dev/sda1", "/dev/sda3");
}

TEST(SystemDevice, IsTheFirstDiskWithoutTheSwitch)
{
    // No settings are written here, so the lookup finds no supportraid and the answer must be the
    // same as for "no".
    kest::test::InstallGetKeyValueStandIn();
    ExpectDevices("/dev/sda1", "/dev/sda3");
}

TEST(SystemDevice, RefusesABufferThatCannotHoldTheName)
{
    SetModel("yes");
    // Just large enough for "/dev/md0", 8 characters and the end mark.
    char buf[9];
    memset(buf, 'Z', sizeof buf);
    const struct {
        char *buf;
        size_t size;
        int code;
    } cases[] = {
        {nullptr, sizeof buf, QLIB_ERR_BAD_PARAMETER},
        {buf, 0, QLIB_ERR_BAD_PARAMETER},
        {buf, 8, QLIB_ERR_BUFFER_TOO_SMALL},  // "/dev/md0" needs 9
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTDiskSysDevicePathGet(c.buf, c.size), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_EQ(KESTDiskFirstDataDevicePathGet(c.buf, c.size), -1);
    }
    // The buffer has no end mark, so both strings are built with a length. No refused call may
    // have written even a part of the path.
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'Z'));
    bool logged = false;
    // Looks for the text anywhere in each logged error, whatever stands in front of it.
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        logged = logged || text.find(
                               " out put szDevPath can not be NULL and path length can't "
                               "be zero") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    // The exact size is accepted, and the refusals before it do not spoil a later call.
    ASSERT_EQ(KESTDiskSysDevicePathGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/dev/md0");
}

}  // namespace
