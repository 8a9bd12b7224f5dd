/*
 * Joins the disk lists of a unit's chips into one comma-separated text, stopping with 0 as soon as
 * one chip fails.
 */
#include <algorithm>
#include <cstdio>

#include "ebox_unit.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitDiskPathGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    if (pHandle == nullptr || szBuf == nullptr || cbBuf < ebox::kDiskListSize) {
        return 0;
    }
    // The unit's list is its chips' lists in chain order, one list of names
    // for callers that split it at ",".
    szBuf[0] = '\0';
    size_t used = 0;
    for (KEST_EBOX_HANDLE *chip = ebox::FirstChip(pHandle); chip != nullptr; chip = chip->pNext) {
        if (chip->ops.DiskPathGet == nullptr) {
            continue;
        }
        char list[ebox::kDiskListSize];
        if (!chip->ops.DiskPathGet(chip, list, sizeof list)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk path of Host %u", chip->hostNum);
            return 0;
        }
        // No comma is added at the start or after an existing one, so an empty list between two
        // others does not double it.
        const char *separator = used > 0 && szBuf[used - 1] != ',' ? "," : "";
        int added =
            snprintf(szBuf + used, static_cast<size_t>(cbBuf) - used, "%s%s", separator, list);
        // snprintf returns the length it wanted to write: with cbBuf 128, used 120 and 13 more
        // characters, 133 is held to 127, the terminator's place, so the next offset stays inside
        // the buffer.
        used = std::min(used + static_cast<size_t>(added), static_cast<size_t>(cbBuf) - 1);
    }
    return 1;
}
