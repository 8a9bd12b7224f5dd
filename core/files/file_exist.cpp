/*
 * Answers 1 only for a regular file, links followed.
 */
#include <sys/stat.h>

#include "qlib_file.h"

int QLIBCFileExist(const char *szPath)
{
    struct stat st;
    return szPath != nullptr && stat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
