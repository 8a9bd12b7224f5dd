/*
 * Converts the binary logs in /var/log into text logs of the same name under /var/log/kestlog.
 * UpdateLogConvert makes the folder, checks that there is a log to convert and that the event
 * texts are readable, then passes each name to ConvertLog. That finds where the ring starts and
 * ends, converts the records between, and syncs the file and its folder before it removes the
 * binary. One failed log does not stop the others, but it makes the result -1.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_sync.h"
#include "kest_log.h"
#include "log_ring.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "owned_ptr.h"

namespace {

constexpr const char *kTextLogDir = "/var/log/kestlog";
constexpr const char *kLogs[] = {"kestsys",  "kestconn",   "kestbackup",
                                 "kestcopy", "kestnetbkp", "kestsur"};
// 0, or -1 when what was written did not all reach the file.
int CloseWritten(kest::base::UniqueFile &file)
{
    // The stream's error flag has to be read before fclose ends the stream. Releasing it first
    // keeps the owner from closing it a second time.
    FILE *closing = file.release();
    bool failed = ferror(closing) != 0;
    return fclose(closing) != 0 || failed ? -1 : 0;
}

// One binary log into its text log; the binary goes only once the text log
// is complete and synced.
int ConvertLog(const char *name)
{
    const std::string input = std::string("/var/log/") + name + ".log";
    const std::string output = std::string(kTextLogDir) + "/" + name + ".log";
    // A log that is not there counts as done, so another run passes over those already converted.
    if (access(input.c_str(), F_OK) != 0) {
        return 0;
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d Log Convert %s to %s", input.c_str(), output.c_str());
    kest::base::UniqueFile in(fopen(input.c_str(), "re"));
    if (in == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d input log file open failed [%d]", errno);
        return -1;
    }
    long start = 0;
    long end = 0;
    if (!kest::migration::RingOffsets(in.get(), input.c_str(), start, end)) {
        return -1;
    }
    // Opening with "w" empties a text log left by an earlier failed run, so a retry starts over
    // instead of adding the records twice.
    kest::base::UniqueFile out(fopen(output.c_str(), "w+e"));
    if (out == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d output log file open failed [%d]", errno);
        return -1;
    }
    kest::migration::RingConvert(in.get(), out.get(), start, end);
    // The binary is the only copy until the text log is on the medium.
    if (fflush(out.get()) != 0 || !kest::core::SyncDescriptor(fileno(out.get()))) {
        MIGRATION_LOG(LOG_ERR, "%s:%d output log file %s not synced [%d]", output.c_str(), errno);
        return -1;
    }
    if (CloseWritten(out) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d output log file %s not written [%d]", output.c_str(), errno);
        return -1;
    }
    // Syncing the file does not cover its name in the folder. Without this step a power cut after
    // the unlink could lose both the new name and the old one.
    if (!kest::core::SyncFolderOf(output)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d folder of %s not synced [%d]", output.c_str(), errno);
        return -1;
    }
    if (unlink(input.c_str()) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to remove %s [%d]", input.c_str(), errno);
        return -1;
    }
    return 0;
}

}  // namespace

int UpdateLogConvert(void)
{
    // A folder that is already there is used as it is and keeps its mode.
    if (mkdir(kTextLogDir, 0700) != 0 && errno != EEXIST) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to make %s [%d]", kTextLogDir, errno);
        return -1;
    }
    const std::string events = std::string(KEST_LOG_TEXTS_DIR) + KEST_LOG_LANGUAGE + "/events";
    bool anyLog = false;
    for (const char *name : kLogs) {
        anyLog = anyLog || access((std::string("/var/log/") + name + ".log").c_str(), F_OK) == 0;
    }
    // Tested before the event texts, so that a box with no binary logs does not fail for lack of
    // them.
    if (!anyLog) {
        return 0;
    }
    // Without the texts every record would be lost with its binary log.
    if (access(events.c_str(), R_OK) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d no event texts in %s: binary logs kept", events.c_str());
        return -1;
    }
    int result = 0;
    for (const char *name : kLogs) {
        if (ConvertLog(name) != 0) {
            result = -1;
        }
    }
    return result;
}
