// The port a disk hangs on, by the model's port masks and the disks the
// expansion units list.

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <syslog.h>
#include <string>
#include <vector>

#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "support/appliance/appliance.h"
#include "support/devices/sys_block.h"
#include "support/harness/syslog_capture.h"

using kest::test::WriteFile;

namespace {

// USB ports q to t, eSATA ports q and r, internal bays a to d.
void SetMasks()
{
    // Bits 16 and 17 are set in both port masks, so sdq and sdr match USB and eSATA at once. sds
    // and sdt are USB only.
    kest::test::WriteSettings(
        "/etc.defaults/kestinfo.conf",
        {{"usbportcfg", "0xf0000"}, {"esataportcfg", "0x30000"}, {"internalportcfg", "0xf"}});
}

// Writes one host's attribute file and replaces what an earlier call wrote for the same host. The
// list is the second line, so a reader has to look for its key.
void ListUnitDisks(const std::string &host, const std::string &disks)
{
    WriteFile("/sys/class/scsi_host/" + host + "/kest_pm_info",
              "vendorid=1095\nkest_device_list=" + disks + "\n");
}

// Frees the list on each way out of a test, including the early return of a failed ASSERT.
struct ListDeleter {
    void operator()(QLIBSZLIST *list) const { QLIBCSzListFree(list); }
};

// Copies the items into strings, so that they can be compared as a whole and outlive the list.
std::vector<std::string> Items(const QLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.push_back(QLIBCSzListItem(list, i));
    }
    return items;
}

TEST(DiskPortCheck, ClassifiesByTheFirstMaskThatHasTheDisksBit)
{
    SetMasks();
    // OTHER and UNKNOWN are different answers: a name that begins with sd but matches no mask is
    // OTHER, as sdz with bit 25, while a name of no known form is UNKNOWN. Partition numbers are
    // ignored, so sdd12 is judged by d, bit 3 of 0xf.
    const struct {
        const char *disk;
        DISK_PORT_TYPE port;
    } cases[] = {
        {"sda", DISK_PORT_TYPE_INTERNAL},
        {"/dev/sdb3", DISK_PORT_TYPE_INTERNAL},
        {"sdd12", DISK_PORT_TYPE_INTERNAL},
        {"sdq", DISK_PORT_TYPE_ESATA},  // in the eSATA and the USB mask: eSATA is asked first
        {"/dev/sdr1", DISK_PORT_TYPE_ESATA},
        {"sdt", DISK_PORT_TYPE_USB},
        {"sdz", DISK_PORT_TYPE_OTHER},
        {"sdA", DISK_PORT_TYPE_OTHER},  // no letter a to z: no bit
        {"sd", DISK_PORT_TYPE_OTHER},
        {"kestboot1", DISK_PORT_TYPE_BOOT},
        {"/dev/kestboot", DISK_PORT_TYPE_BOOT},
        {"isda", DISK_PORT_TYPE_ISD},
        {"hda", DISK_PORT_TYPE_UNKNOWN},
        {"md0", DISK_PORT_TYPE_UNKNOWN},
        {"/dev/", DISK_PORT_TYPE_UNKNOWN},
        {"/dev", DISK_PORT_TYPE_UNKNOWN},
        {nullptr, DISK_PORT_TYPE_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk ? c.disk : "null");
        EXPECT_EQ(KESTExternalDiskPortCheck(c.disk), c.port);
    }
    // A name that matches nothing is logged at debug level only.
    EXPECT_TRUE(kest::test::SyslogLike(LOG_DEBUG,
                                       "external_disk_port_check.cpp:%d expected sdx "
                                       "or /dev/sdx, not hda, not match any port type"));
}

TEST(DiskPortCheck, AnESataDiskThatAUnitListsIsInTheUnit)
{
    SetMasks();
    ListUnitDisks("host3", "/dev/sdqa,/dev/sdqb");
    // sdq is found within /dev/sdqa, and this makes the port's own disk part of the unit. sdr has
    // an eSATA bit too, but no host lists it, so it stays eSATA.
    const struct {
        const char *disk;
        DISK_PORT_TYPE port;
    } cases[] = {
        {"sdqa", DISK_PORT_TYPE_EUNIT}, {"/dev/sdqb2", DISK_PORT_TYPE_EUNIT},
        {"sdq", DISK_PORT_TYPE_EUNIT},  // the name occurs in the list
        {"sdr", DISK_PORT_TYPE_ESATA},  {"sdt", DISK_PORT_TYPE_USB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        EXPECT_EQ(KESTExternalDiskPortCheck(c.disk), c.port);
    }
}

TEST(DiskPortCheck, WithoutTheUsbMaskNoDiskHasAPort)
{
    // The internal mask alone would place sda, but a missing usbportcfg ends the check before any
    // mask is used. Even isda, which needs no mask bit, gets no type.
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"internalportcfg", "0xf"}});
    for (const char *disk : {"sda", "isda", "sdt"}) {
        SCOPED_TRACE(disk);
        EXPECT_EQ(KESTExternalDiskPortCheck(disk), DISK_PORT_TYPE_UNKNOWN);
    }
    // The boot device is known by its name and does not depend on the masks.
    EXPECT_EQ(KESTExternalDiskPortCheck("kestboot2"), DISK_PORT_TYPE_BOOT);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "external_disk_port_check.cpp:%d Get usbportcfg key from "
                                       "/etc.defaults/kestinfo.conf Error"));
    // Read again once the model has it.
    SetMasks();
    EXPECT_EQ(KESTExternalDiskPortCheck("sda"), DISK_PORT_TYPE_INTERNAL);
}

TEST(DiskPortEnumEunit, ListsEachHostsDisksInHostNameOrder)
{
    // Host names are compared as text, so host10 comes before host2 and its sdha leads the result.
    ListUnitDisks("host2", "/dev/sdga,/dev/sdgb");
    ListUnitDisks("host10", "/dev/sdha");
    WriteFile("/sys/class/scsi_host/host4/kest_pm_info", "vendorid=1095\n");  // no list
    ListUnitDisks("other1", "/dev/sdia");                                     // not a host
    char buf[64];
    ASSERT_EQ(KESTExternalDiskPortEnumEunit(0, buf, sizeof buf), 0);
    // A space follows each name, the last one too. The host without a list is passed over and does
    // not fail the call.
    EXPECT_STREQ(buf, "sdha sdga sdgb ");
}

TEST(DiskPortEnumEunit, StopsAtTheFirstPieceThatIsNoDiskName)
{
    // Each piece must be /dev/ and then a name of letters. In /dev/sdga1 the name sdga is taken,
    // but the 1 stands where a comma has to be, so the rest is dropped. A piece without /dev/ and
    // an empty piece end the list in the same way. The call still returns 0 with the names found
    // so far.
    const struct {
        const char *list;
        const char *names;
    } cases[] = {
        {"/dev/sdga,/dev/sdgb", "sdga sdgb "},
        {"/dev/sdga,sdgb,/dev/sdgc", "sdga "},
        {"/dev/sdga1,/dev/sdgb", "sdga "},
        {"/dev/sdgaaaaaaaaaaaaaaaaaaa", "sdgaaaaaaaaaaaa "},  // 15 letters at most
        {"/dev/sdga,,/dev/sdgb", "sdga "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        // Overwrites host2's list in each turn, so only one list is ever present.
        ListUnitDisks("host2", c.list);
        char buf[64];
        ASSERT_EQ(KESTExternalDiskPortEnumEunit(0, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.names);
    }
}

TEST(DiskPortEnumEunit, ANameThatDoesNotFitFailsTheCallAndNothingIsWrittenPastTheBuffer)
{
    ListUnitDisks("host2", "/dev/sdga,/dev/sdgb");
    char buf[16];
    // The filler makes a write past the stated size visible. The array is larger than the sizes
    // passed, so such a write would still land inside it.
    memset(buf, 'Z', sizeof buf);
    ASSERT_EQ(KESTExternalDiskPortEnumEunit(0, buf, 11), 0);  // 10 characters and the end
    EXPECT_STREQ(buf, "sdga sdgb ");
    memset(buf, 'Z', sizeof buf);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // The second name would need bytes 5 to 9 and the end mark at byte 10, one more than the 10
    // allowed. The first name stays in the buffer, so its content alone does not show whether the
    // call succeeded.
    EXPECT_EQ(KESTExternalDiskPortEnumEunit(0, buf, 10), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INVALID_PATH);
    EXPECT_STREQ(buf, "sdga ");
    EXPECT_EQ(buf[10], 'Z');
}

TEST(DiskPortEnumEunit, WithTheOpenCheckOnlyDisksThatOpenAreListed)
{
    ListUnitDisks("host2", "/dev/sdga,/dev/sdgb,/dev/sdgc");
    // Empty files stand for disks that can be opened. sdgb has none and is left out without
    // stopping the names after it.
    WriteFile("/dev/sdga", "");
    WriteFile("/dev/sdgc", "");
    char buf[64];
    ASSERT_EQ(KESTExternalDiskPortEnumEunit(1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "sdga sdgc ");
    ListUnitDisks("host2", "/dev/sdgb");
    // When no listed disk opens, the call fails, and the names from the call before must be gone
    // from the buffer.
    EXPECT_EQ(KESTExternalDiskPortEnumEunit(1, buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
}

TEST(DiskPortEnumEunit, NoUnitNoHostsOrNoBufferIsAFailure)
{
    char buf[16];
    // A missing folder and, below, an empty one both fail: finding no unit disk is an error here,
    // unlike in the enumeration by port type, which returns 0 with an empty result.
    EXPECT_EQ(KESTExternalDiskPortEnumEunit(0, buf, sizeof buf), -1);  // no scsi_host folder
    kest::sandbox::MakeDirs("/sys/class/scsi_host");
    EXPECT_EQ(KESTExternalDiskPortEnumEunit(0, buf, sizeof buf), -1);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTExternalDiskPortEnumEunit(0, nullptr, 16), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

class DiskPortEnum : public testing::Test {
protected:
    void SetUp() override
    {
        SetMasks();
        // Added out of order, so a sorted result cannot come from the order of creation. sdz has
        // no mask bit, and md0 and loop0 are no disk names, so none of the three may turn up under
        // any type.
        for (const char *name : {"sdt", "sdb", "sda", "sdq", "sdz", "isda", "md0", "loop0"}) {
            kest::test::AddSysBlockEntry(name);
        }
    }
};

TEST_F(DiskPortEnum, AppendsTheDisksOfAPortTypeSorted)
{
    const struct {
        DISK_PORT_TYPE port;
        std::vector<std::string> names;
        // What the variant that fills a text buffer gives for the same type.
        const char *simple;
    } cases[] = {
        {DISK_PORT_TYPE_INTERNAL, {"0-first", "sda", "sdb"}, "sda sdb "},
        {DISK_PORT_TYPE_ESATA, {"0-first", "sdq"}, "sdq "},
        {DISK_PORT_TYPE_USB, {"0-first", "sdt"}, "sdt "},
        {DISK_PORT_TYPE_ISD, {"0-first", "isda"}, "isda "},
        {DISK_PORT_TYPE_EUNIT, {"0-first"}, ""},
        {DISK_PORT_TYPE_BOOT, {"0-first"}, ""},  // no boot device
        {DISK_PORT_TYPE_CACHE, {"0-first"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        // An entry already in the list must survive. The digit 0 sorts before the letters, so it
        // stays in front once the list is sorted.
        ASSERT_GE(QLIBCSzListPush(&list, "0-first"), 0);
        ASSERT_EQ(KESTExternalDiskPortEnum(c.port, &list), 0);
        // Ownership is taken only now, because the calls above get the address of the pointer and
        // may change it; an owner made earlier could hold an old one.
        std::unique_ptr<QLIBSZLIST, ListDeleter> owned(list);
        EXPECT_EQ(Items(list), c.names);
        // The list is also marked as sorted, not just left in sorted order.
        EXPECT_EQ(list->sortMode, static_cast<uint32_t>(QLIB_SZLIST_SORTED));
        char buf[32];
        ASSERT_EQ(KESTExternalDiskPortEnumSimple(c.port, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.simple);
    }
}

TEST_F(DiskPortEnum, FindsTheBootDevice)
{
    // The fixture adds no boot device, so only this test has one to find.
    kest::test::AddSysBlockEntry("kestboot");
    char buf[32];
    ASSERT_EQ(KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE_BOOT, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "kestboot ");
}

TEST_F(DiskPortEnum, RefusesOtherTypesAndMissingArguments)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    std::unique_ptr<QLIBSZLIST, ListDeleter> owned(list);
    char buf[32];
    // 9 is cast to the enum to stand for a value with no port type. CACHE is not among these: it
    // is accepted and gives an empty result.
    for (DISK_PORT_TYPE port :
         {DISK_PORT_TYPE_OTHER, DISK_PORT_TYPE_UNKNOWN, static_cast<DISK_PORT_TYPE>(9)}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(KESTExternalDiskPortEnum(port, &list), -1);
        EXPECT_EQ(KESTExternalDiskPortEnumSimple(port, buf, sizeof buf), -1);
    }
    // A refused type must not add anything to the caller's list.
    EXPECT_EQ(QLIBCSzListCount(list), 0);
    EXPECT_EQ(KESTExternalDiskPortEnum(DISK_PORT_TYPE_INTERNAL, nullptr), -1);
    EXPECT_EQ(KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE_INTERNAL, nullptr, 32), -1);
    EXPECT_EQ(KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE_INTERNAL, buf, 0), -1);
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "disk_port_glob.h:%d disk port type doesn't exist"));
}

TEST_F(DiskPortEnum, ANameThatDoesNotFitTheBufferIsNotCut)
{
    char buf[16];
    memset(buf, 'Z', sizeof buf);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // "sda sdb " is 8 characters and needs 9 bytes with the end mark. With 8, only "sda " is
    // written and sdb is left out whole.
    EXPECT_EQ(KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE_INTERNAL, buf, 8), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INVALID_PATH);
    EXPECT_STREQ(buf, "sda ");
    // The first byte past the stated size must still hold the filler.
    EXPECT_EQ(buf[8], 'Z');
    ASSERT_EQ(KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE_INTERNAL, buf, 9), 0);
    EXPECT_STREQ(buf, "sda sdb ");
}

}  // namespace
