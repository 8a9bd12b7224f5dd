/*
 * Looks the share up by name and tests its path; a null name or a failed lookup gives 0.
 */
#include "kest_share.h"
#include "share_volume_kind.h"

int KESTShareIsOnESATA(const char *szName)
{
    KESTSHARE *share = nullptr;
    int on = szName != nullptr && KESTShareGet(szName, &share) == 0 &&
             kest::shares::share::IsOnEsata(share->szPath);
    KESTShareFree(share);
    return on ? 1 : 0;
}
