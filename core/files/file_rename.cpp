/*
 * Renames within one file system, replacing an existing file in one step.
 */
#include <cstdio>

#include "qlib_file.h"

int QLIBCFileRename(const char *szOld, const char *szNew)
{
    return rename(szOld, szNew);
}
