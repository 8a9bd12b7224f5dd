// Small utilities of the scheduler library: the list free, weekday-style
// name and flag texts, the random seed.

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <unistd.h>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "core_clock.h"

namespace {

// Room for a result text with its closing zero, so 4095 characters at most.
constexpr size_t kResultSize = 4096;
constexpr int kListSize = 1024;

}  // namespace

// Frees the whole list and clears the caller's head, so a second call finds an empty list and does
// nothing.
int KESTSchedTaskListFree(KEST_SCHED_TASK **ppList)
{
    QLIB_ARG_CHECK(((void *)0) != ppList, 0, -1);
    KEST_SCHED_TASK *task = *ppList;
    while (task != nullptr) {
        // The link has to be read before the record that holds it is freed.
        KEST_SCHED_TASK *next = task->next;
        free(task);
        task = next;
    }
    *ppList = nullptr;
    return 0;
}

// Turns a comma list of names into one '1' or '0' for each entry of `names`: with a, b, c as
// entries, "C,a" gives "101". Case is ignored, and listed names without an entry have no effect.
// The text lives in a static buffer that the next call overwrites.
const char *KESTSchedEnumNamesToFlags(const char *szNames, const char *const *names, int count)
{
    static char flags[kResultSize];
    if (szNames == nullptr || names == nullptr || count <= 0 ||
        static_cast<size_t>(count) >= sizeof flags) {
        return nullptr;
    }
    PQLIBSZLIST listed = QLIBCSzListAlloc(kListSize);
    if (listed == nullptr || QLIBCStrSep(szNames, ",", &listed) < 0) {
        QLIBCSzListFree(listed);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        bool named = false;
        for (int j = 0; !named && names[i] != nullptr && j < QLIBCSzListCount(listed); ++j) {
            named = strcasecmp(QLIBCSzListItem(listed, j), names[i]) == 0;
        }
        flags[i] = named ? '1' : '0';
    }
    flags[count] = '\0';
    QLIBCSzListFree(listed);
    return flags;
}

// The way back: "101" over a, b, c gives "a,c". Any character but '0' counts as set, and flags
// that are all '0' give an empty text, not null. This buffer is static too.
const char *KESTSchedEnumFlagsToNames(const char *szFlags, const char *const *names, int count)
{
    static char joined[kResultSize];
    // Flags shorter than count are refused; characters past count are ignored.
    if (szFlags == nullptr || names == nullptr || count <= 0 ||
        strlen(szFlags) < static_cast<size_t>(count)) {
        return nullptr;
    }
    size_t used = 0;
    joined[0] = '\0';
    for (int i = 0; i < count; ++i) {
        if (szFlags[i] == '0' || names[i] == nullptr) {
            continue;
        }
        const char *separator = used > 0 ? "," : "";
        size_t need = strlen(separator) + strlen(names[i]);
        // Reaching the full size is already too much, as the closing zero needs a byte.
        if (used + need >= sizeof joined) {
            return nullptr;  // a cut name list would name other days
        }
        memcpy(joined + used, separator, strlen(separator));
        memcpy(joined + used + strlen(separator), names[i], strlen(names[i]));
        used += need;
        joined[used] = '\0';
    }
    return joined;
}

void KESTSchedRandSeed(void)
{
    static bool seeded = false;
    if (!seeded) {
        // Adding the pid helps processes that start at the same time to get different seeds.
        srand(static_cast<unsigned>(kest::core::Now()) + static_cast<unsigned>(getpid()));
        seeded = true;
    }
}
