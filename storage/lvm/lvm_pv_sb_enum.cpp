/*
 * Lists the physical volumes that pvs reports, one zeroed record for each line, filled by
 * KESTLvmPvParseLine. The result is the number of lines, or -1. *ppList is written only on
 * success, and the caller then frees the list with KESTLvmPvSbListFree.
 */
#include <cstdlib>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmPvSbEnum(LVM_PV_SB_LIST **ppList)
{
    if (ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::storage::CommandOutput pvs(
        {"/sbin/pvs", "--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"});
    if (!pvs.Started()) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to do '/sbin/pvs --noheading -o pv_name,vg_name,vg_uuid,pv_count "
                 "--separator \"|\" 2>/dev/null'");
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    LVM_PV_SB_LIST *list = nullptr;
    int count = 0;
    for (std::string line; pvs.NextLine(line);) {
        count += 1;
        auto *pv = static_cast<LVM_PV_SB *>(calloc(1, sizeof(LVM_PV_SB)));
        if (pv == nullptr || KESTLvmPvSbListPush(&list, pv) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            // A record that was not pushed does not belong to the list yet, so freeing both frees
            // nothing twice.
            free(pv);
            KESTLvmPvSbListFree(list);
            return -1;
        }
        // The list already holds this record and sees what is filled in here. Parsing fails only
        // for null arguments, which cannot occur at this point.
        KESTLvmPvParseLine(line.c_str(), pv);
    }
    *ppList = list;
    // Each push goes to the head, so the list runs in the reverse of pvs's order.
    return count;
}
