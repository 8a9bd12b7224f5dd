/*
 * Finds the unit that holds a disk and writes its display name, the model and unit number. The
 * result is the disk's position in that unit's list, or -1, in which case szBuf is left as it was.
 */
#include <cstdio>

#include "ebox_info_file.h"
#include "kest_bios.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitNameGetByDisk(const char *szDisk, char *szBuf, int cbBuf)
{
    if (szDisk == nullptr || szBuf == nullptr || cbBuf <= 0 || !KESTEBoxIsSupported()) {
        return -1;
    }
    KEST_EBOX_HOST_INFO *units = nullptr;
    int position = -1;
    if (KESTEBoxHostInfoEnum(&units) > 0) {
        for (KEST_EBOX_HOST_INFO *unit = units; unit != nullptr; unit = unit->pNext) {
            position = QLIBCSzListFind(unit->pDiskList, szDisk);
            if (position < 0) {
                continue;
            }
            KEST_EBOX_HANDLE *handle = &unit->handle;
            const char *model = handle->ops.UniqueGet != nullptr ? handle->ops.UniqueGet(handle)
                                                                 : KEST_EBOX_UNKNOWN_MODEL;
            char name[32];
            snprintf(name, sizeof name, "%s-%u", model, static_cast<unsigned>(unit->unitSeq));
            size_t prefix = strlen(ebox::kModelPrefix);
            // "Kestrava-QR1814" as unit 2 becomes "Kestrava-QR1814-2" and is shown as "QR1814-2";
            // a name without the prefix is shown whole.
            const char *shown =
                strncmp(name, ebox::kModelPrefix, prefix) == 0 ? name + prefix : name;
            snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", shown);
            break;
        }
    }
    // Runs even when no units were counted, since the enumeration may still have handed out a host
    // list.
    KESTEBoxHostInfoFree(units);
    return position;
}
