#include <sys/stat.h>

#include "core_clock.h"
#include "wini.h"
#include "wini_domain_list.h"

int WINIIsListStale(const char *szPath)
{
    struct stat st;
    if (szPath == nullptr || stat(szPath, &st) != 0) {
        return 1;
    }
    // Unsigned: a time in the future is stale too.
    unsigned long age = static_cast<unsigned long>(kest::core::Now() - st.st_mtime);
    return age > 300 ? 1 : 0;
}
