/*
 * Fills a 64 KiB volume through the database library until a store fails, then closes the database
 * while pages are still unwritten. Both the store and the close must report the lack of space in
 * the error state, and both must leave a line in the system log.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "qlib_bdb.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

namespace {

// A close that fails keeps the library's tree in memory; holding on to it
// here keeps the leak checker from counting what the library never freed.
DB *keptAfterFailedClose = nullptr;

// Compares only the end, since the start of a log line varies. The size test comes first because
// the unsigned subtraction would wrap for a text shorter than the ending.
bool LoggedEnding(const std::string &end)
{
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        if (text.size() >= end.size() &&
            text.compare(text.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(BdbVolume, AFullVolumeIsReportedNotLost)
{
    kest::test::MountVolume("/volume1", 64 << 10);
    QLIBBDB *db = QLIBCBdbOpen("/volume1/.db.kestshare", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    std::string value(1000, 'v');
    int failedSet = -1;
    for (int i = 0; i < 200 && failedSet < 0; ++i) {
        std::string key = "share" + std::to_string(i);
        if (QLIBCBdbSet(db, key.c_str(), key.size() + 1, value.data(), value.size()) != 0) {
            failedSet = i;
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NO_SPACE);
        }
    }
    keptAfterFailedClose = db->pDb;
    // Clears the code left by the failed store, so the one read after the close is the close's
    // own.
    QLIBCErrSetCode(0);
    EXPECT_EQ(QLIBCBdbClose(db), -1) << "the cached pages could not be written";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NO_SPACE);
    EXPECT_GE(failedSet, 0) << "64 KiB cannot hold 200 KB of records";
    EXPECT_TRUE(LoggedEnding(" errno=28/No space left on device, db->put failed."));
    EXPECT_TRUE(LoggedEnding(" errno=28/No space left on device, db->close failed."));
}
