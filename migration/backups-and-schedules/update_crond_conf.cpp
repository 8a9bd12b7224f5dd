/*
 * Drops the lines that match two patterns from /etc/crontab. Each removal filters the file through
 * grep into a temporary replacement, compares the two, and puts the new one in place only if they
 * differ. The second removal reads what the first one left, and runs even if that failed. Failures
 * are logged, and the step returns 0 in any case.
 */
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "file_handles.h"
#include "file_io.h"
#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "program_run.h"

namespace {

constexpr const char *kCrontab = "/etc/crontab";

// kGrepFailed covers every failure before the replacement is put in place, including opening files
// and reading them back; kMoveFailed is a failed Commit alone.
enum class Removal { kDone, kGrepFailed, kMoveFailed };

// The crontab without the lines grep matches, placed over it only when grep
// read it (exit 0, or 1 when no line is left) and some line went.
Removal RemoveLines(const char *pattern, const struct stat &crontab)
{
    kest::core::ReplaceOptions options;
    options.like = &crontab;
    kest::core::Replacement filtered;
    if (!filtered.Begin(kCrontab, options)) {
        return Removal::kGrepFailed;
    }
    // grep reads the crontab by name, so its standard input is given nothing to read.
    kest::core::UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null.Valid()) {
        return Removal::kGrepFailed;
    }
    // Its errors still reach the caller's standard error; a grep that could
    // not be run read nothing (ExitCode() -1).
    kest::core::RunOptions grep;
    grep.flags = kest::core::RunOptions::kKeepCallerStandard;
    grep.inputFd = null.Get();
    grep.out = kest::core::RunOptions::Out::kFd;
    grep.outFd = filtered.Fd();
    int status = kest::core::Run({"/bin/grep", "-v", pattern, kCrontab}, grep).ExitCode();
    if (status != 0 && status != 1) {
        return Removal::kGrepFailed;
    }
    // grep's exit status tells whether lines are left, not whether any were dropped, so only
    // comparing the contents shows if a rewrite is needed.
    std::string before;
    std::string after;
    if (!kest::core::ReadWholeFile(kCrontab, &before) ||
        !kest::core::ReadWholeFile(filtered.TemporaryPath().c_str(), &after)) {
        return Removal::kGrepFailed;
    }
    if (before == after) {
        return Removal::kDone;
    }
    return filtered.Commit() == kest::core::ReplaceStep::kDone ? Removal::kDone
                                                               : Removal::kMoveFailed;
}

}  // namespace

int UpdateCrondConf(void)
{
    struct stat crontab;
    if (stat(kCrontab, &crontab) == 0) {
        switch (RemoveLines("vacuumdb", crontab)) {
        case Removal::kDone:
            break;
        case Removal::kGrepFailed:
        case Removal::kMoveFailed:
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove vacuumdb from crontab.");
            break;
        }
        switch (RemoveLines("/bin/rm -f /var/log/\\*.html", crontab)) {
        case Removal::kDone:
            break;
        case Removal::kGrepFailed:
            MIGRATION_LOG(LOG_ERR,
                          "%s:%d Failed to remove \"rm -f /var/log/\\*.html\" from crontab.");
            break;
        case Removal::kMoveFailed:
            MIGRATION_LOG(LOG_ERR,
                          "%s:%d Failed to remove \"rm -f /var/log/*.html\" from crontab.");
            break;
        }
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d %s", "UpdateCrondConf");
    return 0;
}
