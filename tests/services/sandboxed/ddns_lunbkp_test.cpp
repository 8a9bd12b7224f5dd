// The DDNS section list and the LUN-backup task reader on real settings files.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <syslog.h>
#include <vector>

#include "kest_ddns.h"
#include "kest_lunbkp.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

namespace {

using kest::test::WriteFile;

// Copies the names in list order, so one comparison covers both order and content. A null list
// gives an empty vector, and the list itself still has to be freed by the caller.
std::vector<std::string> Names(const KEST_DDNS_SECTION *list)
{
    std::vector<std::string> names;
    for (; list != nullptr; list = list->pNext) {
        names.push_back(list->szName);
    }
    return names;
}

// The section read last heads the list, so [first], [second], [third] come back as third, second,
// first. Names are plain text: "%s%n" must come through unchanged and not act as a format.
TEST(DdnsSections, AreListedNewestFirstWithTheirNamesCut)
{
    const struct {
        const char *what;
        std::string file;
        int count;
        std::vector<std::string> names;
    } cases[] = {
        {"three sections",
         "[first]\nuser=a\n[second]\n[third]\npasswd=x\n",
         3,
         {"third", "second", "first"}},
        {"a long name is cut to 15", "[abcdefghijklmnopqrst]\n", 1, {"abcdefghijklmno"}},
        {"a name with % is copied as it is", "[dyn%s%n%d]\n", 1, {"dyn%s%n%d"}},
        {"comments and pairs are no sections", "# [old]\nkey=[value]\n[only]\n", 1, {"only"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("/etc/ddns.conf", c.file);
        KEST_DDNS_SECTION *list = nullptr;
        EXPECT_EQ(KESTDDNSEnumSection("/etc/ddns.conf", &list), c.count);
        EXPECT_EQ(Names(list), c.names);
        // The list belongs to the caller, so each row frees its own. The free function returns
        // null, which can be assigned straight back to the list pointer.
        EXPECT_EQ(KESTDDNSSectionListFree(list), nullptr);
    }
}

TEST(DdnsSections, NoSectionsLeaveThePointerAndAMissingFileFails)
{
    WriteFile("/etc/ddns.conf", "# nothing yet\n");
    KEST_DDNS_SECTION sentinel;
    // Pointing at a local object makes any write to the pointer visible. A null start would not
    // tell "left alone" from "set to null".
    KEST_DDNS_SECTION *list = &sentinel;
    EXPECT_EQ(KESTDDNSEnumSection("/etc/ddns.conf", &list), 0);
    EXPECT_EQ(list, &sentinel);

    // A missing file gives -1, while a file without sections gives 0. In both cases the pointer
    // stays as it was, so a caller must set it before the call and not free it unchecked.
    EXPECT_EQ(KESTDDNSEnumSection("/etc/ddns.missing", &list), -1);
    EXPECT_EQ(list, &sentinel);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "KESTDDNSEnumSection(ddns_enum_section.cpp:%d): Failed to enum /etc/ddns.conf, "
        "ret=-1, kest_error=[900], errno=No such file or directory/2\n"));
    EXPECT_EQ(KESTDDNSEnumSection(nullptr, &list), -1);
    EXPECT_EQ(KESTDDNSEnumSection("/etc/ddns.conf", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTDDNSSectionListFree(nullptr), nullptr);
}

// One file serves several tests: lun1 has twelve keys, two of them with empty values, lun2 has a
// single key, empty has none, and lun3 has a path of 5000 characters to overflow its field.
const std::string kTask =
    "[lun1]\n"
    "lunname=LUN-1\n"
    "full_path=backup/LUN-1.img\n"
    "backup_user=admin\n"
    "last_bkp_time=2024/05/01 10:00:00\n"
    "bkp_server=\n"
    "bkp_ip=\n"
    "server_passwd=secret\n"
    "last_bkp_result=3\n"
    "stage=-2\n"
    "dest_type=internal\n"
    "lunsize=10737418240\n"
    "schedule_id=7\n"
    "[lun2]\n"
    "lunname=LUN-2\n"
    "[empty]\n"
    "[lun3]\n"
    "full_path=" +
    std::string(5000, 'p') + "\n";

// Fills the task with values that the settings file does not contain, so a field the reader
// skipped can be told from one it set.
KEST_LUNBKP_TASK Untouched()
{
    KEST_LUNBKP_TASK task;
    // The whole struct is zeroed, padding included, because a later test compares two of these
    // with memcmp.
    memset(&task, 0, sizeof task);
    strcpy(task.szLunName, "caller's");
    strcpy(task.szServer, "caller's");
    task.stage = 99;
    task.destType = 99;
    task.lunSize = -5;
    return task;
}

TEST(LunBackupTask, IsReadFromItsSection)
{
    WriteFile(KEST_LUNBKP_TASK_CONF, kTask);
    KEST_LUNBKP_TASK task = Untouched();
    // The result is the number of keys read. All twelve of lun1 count, the empty bkp_server and
    // bkp_ip among them.
    EXPECT_EQ(KESTLunBkpTaskConfigGet("lun1", &task), 12);
    EXPECT_STREQ(task.szLunName, "LUN-1");
    EXPECT_STREQ(task.szFullPath, "backup/LUN-1.img");
    EXPECT_STREQ(task.szBackupUser, "admin");
    EXPECT_STREQ(task.szLastBkpTime, "2024/05/01 10:00:00");
    // A key that is present but empty replaces "caller's" with an empty text, unlike a missing
    // key, which leaves it standing.
    EXPECT_STREQ(task.szServer, "");
    EXPECT_STREQ(task.szIP, "");
    EXPECT_STREQ(task.szServerPasswd, "secret");
    EXPECT_EQ(task.lastResult, 3);
    EXPECT_EQ(task.stage, -2);
    EXPECT_EQ(task.destType, KEST_LUNBKP_DEST_INTERNAL);
    // This size needs more than 32 bits, so reading it through an int would lose its upper part.
    EXPECT_EQ(task.lunSize, 10737418240LL);
    EXPECT_EQ(task.scheduleId, 7);

    // Keys the section lacks keep the caller's values; the destination type
    // is always set.
    task = Untouched();
    EXPECT_EQ(KESTLunBkpTaskConfigGet("lun2", &task), 1);
    EXPECT_STREQ(task.szLunName, "LUN-2");
    EXPECT_STREQ(task.szServer, "caller's");
    EXPECT_EQ(task.stage, 99);
    EXPECT_EQ(task.lunSize, -5);
    EXPECT_EQ(task.destType, KEST_LUNBKP_DEST_UNKNOWN);

    // A text longer than its field is cut to it.
    task = Untouched();
    EXPECT_EQ(KESTLunBkpTaskConfigGet("lun3", &task), 1);
    // The cut leaves room for the terminating zero, so the text is one shorter than its field.
    EXPECT_EQ(strlen(task.szFullPath), sizeof task.szFullPath - 1);
}

// The names must match exactly: "Internal" with a capital is unknown, like "cloud" and an empty
// value. The last row has no dest_type at all, and still the 99 set by Untouched gives way to
// unknown.
TEST(LunBackupTask, DestinationTypesAreTheThreeNames)
{
    const struct {
        const char *line;
        int type;
    } cases[] = {
        {"dest_type=network", KEST_LUNBKP_DEST_NETWORK},
        {"dest_type=internal", KEST_LUNBKP_DEST_INTERNAL},
        {"dest_type=external", KEST_LUNBKP_DEST_EXTERNAL},
        {"dest_type=Internal", KEST_LUNBKP_DEST_UNKNOWN},
        {"dest_type=cloud", KEST_LUNBKP_DEST_UNKNOWN},
        {"dest_type=", KEST_LUNBKP_DEST_UNKNOWN},
        {"stage=1", KEST_LUNBKP_DEST_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(KEST_LUNBKP_TASK_CONF, std::string("[task]\n") + c.line + "\n");
        KEST_LUNBKP_TASK task = Untouched();
        // The count is 1 in every row, so a dest_type that is not recognised still counts as read
        // and is not an error.
        EXPECT_EQ(KESTLunBkpTaskConfigGet("task", &task), 1);
        EXPECT_EQ(task.destType, c.type);
    }
}

TEST(LunBackupTask, AMissingFileOrSectionReadsNothing)
{
    // A missing file, a missing section and a section without keys all give 0, and a caller cannot
    // tell them apart by the result. Only a null argument gives -1.
    KEST_LUNBKP_TASK task = Untouched();
    EXPECT_EQ(KESTLunBkpTaskConfigGet("lun1", &task), 0);
    WriteFile(KEST_LUNBKP_TASK_CONF, kTask);
    EXPECT_EQ(KESTLunBkpTaskConfigGet("lun9", &task), 0);
    EXPECT_EQ(KESTLunBkpTaskConfigGet("empty", &task), 0);
    KEST_LUNBKP_TASK untouched = Untouched();
    // The same task went through all three calls, so not one of them changed a byte. That includes
    // the destination type, which stays at 99 when no key was read.
    EXPECT_EQ(memcmp(&task, &untouched, sizeof task), 0);
    EXPECT_EQ(KESTLunBkpTaskConfigGet(nullptr, &task), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "lun_bkp_task_config_get.cpp:%d bad parameter"));
    // The lock is released on every path.
    EXPECT_EQ(QLIBCFileLock(0x4000000 | QLIB_LOCK_EXCLUSIVE, 0), 0);
}

TEST(LunBackupTask, WaitsOutAnotherHolderOfItsLock)
{
    WriteFile(KEST_LUNBKP_TASK_CONF, kTask);
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    kest::test::LockHolder holder("lock_lunbkptask", LOCK_EX);
    kest::test::TestPauses pauses;
    // The holder lets go once the pauses add up to 200000 microseconds, so the reader has to keep
    // trying that long before it can read its one key.
    pauses.At(200000, [&holder] { holder.Release(); });
    KEST_LUNBKP_TASK task = Untouched();
    EXPECT_EQ(KESTLunBkpTaskConfigGet("lun2", &task), 1);
    // The exact total matters: a further pause after the release would make it larger, and a
    // reader that ignored the lock would leave it at zero.
    EXPECT_EQ(pauses.Microseconds(), 200000u) << "taken once the holder let go";
    EXPECT_STREQ(task.szLunName, "LUN-2");
}

}  // namespace
