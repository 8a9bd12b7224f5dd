/*
 * Passes on OpenOwned's result: a descriptor the caller closes, or -1.
 */
#include "file_io.h"
#include "qlib_owned_file.h"

int QLIBCFileOpenOwned(const char *szPath, int flags)
{
    return kest::core::OpenOwned(szPath, flags);
}
