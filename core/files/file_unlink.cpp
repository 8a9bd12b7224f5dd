/*
 * Removes a name, leaving the cause of failure in errno.
 */
#include <unistd.h>

#include "qlib_file.h"

int QLIBCFileUnlink(const char *szPath)
{
    return unlink(szPath);
}
