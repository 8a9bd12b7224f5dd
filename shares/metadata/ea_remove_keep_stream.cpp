/*
 * Runs KESTEARemove with eaKeepStream raised, so that RemoveByTypeAt spares the stream file.
 */
#include "ea_keep_stream.h"
#include "kest_ea_copy.h"

int KESTEARemoveKeepStream(const char *szPath, int fsType)
{
    kest::shares::eaKeepStream = true;
    int rc = KESTEARemove(szPath, fsType, nullptr);
    kest::shares::eaKeepStream = false;
    return rc;
}
