/*
 * Replaces one kind of power schedule entry in a file that holds both kinds. The other kind is
 * read first, both sections are built as one text in memory, and only a complete text goes to
 * FileReplace. A failure in reading or building therefore returns before the file is written.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "backends/backend_kestschedule.h"
#include "power_sched.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Both sections, power-on first, into *pContent. 0 or -1.
int SchedulesText(const KEST_POWER_SCHED *on, int nOn, const KEST_POWER_SCHED *off, int nOff,
                  std::string *pContent)
{
    // open_memstream allocates this buffer and leaves it to the caller, hence the free on the way
    // out.
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int written = auto_power_section_write(out, KEST_POWER_SCHED_ON, nOn, on);
    if (written == 0) {
        written = auto_power_section_write(out, KEST_POWER_SCHED_OFF, nOff, off);
    }
    // The stream is closed even after a failed write, because text and size are final only then.
    // An earlier error keeps its own code.
    if (fclose(out) != 0 && written == 0) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        written = -1;
    }
    if (written == 0) {
        pContent->assign(text, size);
    }
    free(text);
    return written;
}

}  // namespace

int KESTAutoPowerConfSet(int kind, int n, const KEST_POWER_SCHED *entries)
{
    QLIB_ARG_CHECK(0 <= n, n, -1);
    QLIB_ARG_CHECK(0 == n || NULL != entries, n, -1);
    // The reader takes no more: the rest would be lost at the next write.
    if (n > KEST_POWER_SCHED_MAX) {
        QLIB_LOG(LOG_ERR, "%s:%d Too many entries of [%s]: %d",
                 kest::scheduler::PowerSchedSection(kind), n);
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // Any kind but 0 counts as power-off, so kind 5 also keeps the power-on entries.
    const int otherKind = kind == KEST_POWER_SCHED_ON ? KEST_POWER_SCHED_OFF : KEST_POWER_SCHED_ON;
    KEST_POWER_SCHED other[KEST_POWER_SCHED_MAX];
    bool noSection = false;
    int nOther = kest::scheduler::PowerSchedRead(KEST_POWER_SCHED_FILE, otherKind,
                                                 KEST_POWER_SCHED_MAX, other, &noSection);
    // A file without the other section is acceptable: that kind then counts as having no entries.
    if (nOther < 0 && !noSection) {
        // Writing now would erase the other kind.
        QLIB_LOG(LOG_ERR, "%s:%d Read [%s] of [%s] failed. " QLIB_ERR_FMT,
                 kest::scheduler::PowerSchedSection(otherKind), KEST_POWER_SCHED_FILE,
                 QLIB_ERR_ARGS);
        return -1;
    }
    nOther = nOther < 0 ? 0 : nOther;

    std::string content;
    // The order of sections is fixed, power-on first, whichever kind is being replaced.
    int written = kind == KEST_POWER_SCHED_ON ? SchedulesText(entries, n, other, nOther, &content)
                                              : SchedulesText(other, nOther, entries, n, &content);
    struct stat st;
    // lstat does not follow a symbolic link, so a link, like a missing file, passes null instead
    // of its attributes.
    bool keep = lstat(KEST_POWER_SCHED_FILE, &st) == 0 && S_ISREG(st.st_mode);
    if (written != 0 ||
        kest::scheduler::FileReplace(KEST_POWER_SCHED_FILE, content, keep ? &st : nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Write [%s] failed. " QLIB_ERR_FMT, KEST_POWER_SCHED_FILE,
                 QLIB_ERR_ARGS);
        return -1;
    }
    // Counts both kinds: 3 new entries beside 2 kept ones give 5.
    return n + nOther;
}
