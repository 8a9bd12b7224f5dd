/*
 * Lists the volume groups by running vgs and turning its lines into a linked list of records. Each
 * line gets a fresh record, which ParseGroup fills, running vgs again for the group's PVs and LVs.
 * The result is the number of groups or -1; *ppList is written only when at least one was found,
 * and the caller then frees it with KESTLvmVgSbListFree.
 */
#include <cstdio>
#include <cstdlib>

#include "kest_lvm.h"
#include "lvm_fields.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace {

// Text for the log only. The run itself uses the argument list in KESTLvmVgSbEnum, so the two must
// be changed together.
constexpr const char *kVgsLine =
    "/sbin/vgs --noheading -o vg_name,vg_uuid,vg_size,vg_free,vg_extent_size --separator '|' "
    "--unit b 2>/dev/null";

// One `vgs` line into the record: false for a line that does not parse.
bool ParseGroup(const std::string &line, LVM_VG_SB *vg)
{
    // Blanks split too, which drops the indent: "  vg1|AbC|1000B|400B|4B" gives five fields, and
    // the size is read as 1000.
    std::vector<std::string> fields = kest::storage::LvmFields(line, " |");
    if (fields.size() < 5) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse vg info from '%s'", line.c_str());
        return false;
    }
    snprintf(vg->szName, sizeof vg->szName, "%s", fields[0].c_str());
    snprintf(vg->szUUID, sizeof vg->szUUID, "%s", fields[1].c_str());
    // A unit letter after a size ends its number.
    vg->size = strtoull(fields[2].c_str(), nullptr, 10);
    vg->free = strtoull(fields[3].c_str(), nullptr, 10);
    vg->extentSize = strtoull(fields[4].c_str(), nullptr, 10);
    snprintf(vg->szPath, sizeof vg->szPath, "/dev/%s", vg->szName);
    // A failed PV read leaves the PV list short or empty, and the caller rejects an empty one. A
    // failed LV read is tolerated: pLvList stays null.
    if (KESTLvmVgSbEnumPv(vg->szPath, &vg->pPvList) == 0) {
        KESTLvmVgSbEnumLv(vg->szPath, &vg->pLvList);
    }
    return true;
}

}  // namespace

int KESTLvmVgSbEnum(LVM_VG_SB_LIST **ppList)
{
    if (ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCConfSupportRaid() == 0) {
        return 0;
    }
    kest::storage::CommandOutput vgs({"/sbin/vgs", "--noheading", "-o",
                                      "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size",
                                      "--separator", "|", "--unit", "b"});
    if (!vgs.Started()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to do '%s'", kVgsLine);
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    LVM_VG_SB_LIST *list = nullptr;
    int count = 0;
    for (std::string line; vgs.NextLine(line);) {
        LVM_VG_SB *vg = KESTLvmVgSbAlloc();
        if (vg == nullptr) {
            KESTLvmVgSbListFree(list);
            return -1;
        }
        if (!ParseGroup(line, vg)) {
            KESTLvmVgSbFree(vg);
            continue;
        }
        // One group without PVs fails the whole enumeration, and the records gathered so far are
        // freed.
        if (QLIBCSzListCount(vg->pPvList) == 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to get pv by doing '/sbin/vgs --noheading -o pv_name %s 2>/dev/null'",
                vg->szPath);
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
            KESTLvmVgSbFree(vg);
            KESTLvmVgSbListFree(list);
            return -1;
        }
        auto *node = static_cast<LVM_VG_SB_LIST *>(calloc(1, sizeof(LVM_VG_SB_LIST)));
        if (node == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            KESTLvmVgSbFree(vg);
            continue;
        }
        node->pVgSb = vg;
        // Prepending reverses the order: vg1 then vg2 from the tool gives a list starting with
        // vg2.
        node->pNext = list;
        list = node;
        count += 1;
    }
    if (count > 0) {
        *ppList = list;
    }
    return count;
}
