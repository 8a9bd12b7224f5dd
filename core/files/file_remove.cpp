/*
 * Deletes a file or an empty directory; a link goes, not its target.
 */
#include <cstdio>

#include "qlib_file.h"

int QLIBCFileRemove(const char *szPath)
{
    return remove(szPath);
}
