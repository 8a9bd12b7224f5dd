#include "kest_nfs.h"
#include "qlib_err.h"

// The export entries come from our own reader of the exports syntax, built
// in: there is no library to load.
int KESTNFSDlOpenFunc(KEST_NFS_SETEXPORTENT *pSet, KEST_NFS_GETEXPORTENT *pGet,
                      KEST_NFS_ENDEXPORTENT *pEnd)
{
    if (pSet == nullptr || pGet == nullptr || pEnd == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pSet = KESTNFSExportentSet;
    *pGet = KESTNFSExportentGet;
    *pEnd = KESTNFSExportentEnd;
    return 0;
}
