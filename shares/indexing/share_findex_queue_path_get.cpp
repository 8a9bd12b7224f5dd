/*
 * Checks its arguments, then leaves the lookup and the path building to FIndexCompanionPath, whose
 * length or -1 is passed on unchanged.
 */
#include "kest_share.h"
#include "qlib_err.h"
#include "share_findex_paths.h"

int KESTShareFIndexQueuePathGet(const char *szName, char *szPath, int cbPath)
{
    QLIB_ARG_CHECK(((void *)0) != szName, 0, -1);
    QLIB_ARG_CHECK(((void *)0) != szPath, 0, -1);
    QLIB_ARG_CHECK(0 < cbPath, cbPath, -1);
    return kest::shares::share::FIndexCompanionPath(szName, kest::shares::share::kFIndexQueue,
                                                    szPath, cbPath);
}
