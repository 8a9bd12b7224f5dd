/*
 * Returns 0 for a file with content, -1 for an empty one, a null path or a failed stat.
 */
#include "qlib_stat.h"
#include "wini_domain_list.h"

int WINIFileNotEmpty(const char *szPath)
{
    KESTSTAT st = {};
    if (szPath == nullptr || QLIBCFileStat(szPath, KESTST_STAT, &st) != 0) {
        return -1;
    }
    return st.st_size != 0 ? 0 : -1;
}
