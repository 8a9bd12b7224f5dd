/*
 * Reads the logical volumes of one group from vgs into a linked list of records. The list is built
 * locally and handed over only when every line has parsed, so on -1 the caller's pointer keeps its
 * old value and nothing is left to free. A group with no output lines gives a null list and 0.
 */
#include <cstdio>
#include <cstdlib>

#include "kest_lvm.h"
#include "lvm_fields.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmVgSbEnumLv(const char *szVgPath, LVM_LV_INFO **ppList)
{
    if (szVgPath == nullptr || ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::storage::CommandOutput vgs({"/sbin/vgs", "--noheading", szVgPath, "-o",
                                      "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
                                      "--separator", "|"});
    if (!vgs.Started()) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to do '/sbin/vgs --noheading %s -o lv_name,lv_uuid,lv_size --units "
                 "b --nosuffix --separator '|' 2>/dev/null'",
                 szVgPath);
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    LVM_LV_INFO *list = nullptr;
    for (std::string line; vgs.NextLine(line);) {
        std::vector<std::string> fields = kest::storage::LvmFields(line, " |");
        // Empty fields are dropped before the count, so a line lacking a name, UUID or size ends
        // up here and fails the whole read.
        if (fields.size() < 3) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get lv_name lv_uuid from '%s'", line.c_str());
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            KESTLvmLvInfoListFree(list);
            return -1;
        }
        LVM_LV_INFO *info = KESTLvmLvInfoAlloc();
        if (info == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc lv info for '%s'", line.c_str());
            KESTLvmLvInfoListFree(list);
            return -1;
        }
        snprintf(info->szName, sizeof info->szName, "%s", fields[0].c_str());
        // The path is the group's path joined with the volume name: "/dev/vg1" and "lv" give
        // "/dev/vg1/lv".
        snprintf(info->szPath, sizeof info->szPath, "%s",
                 kest::base::PathJoin(szVgPath, fields[0]).c_str());
        snprintf(info->szUUID, sizeof info->szUUID, "%s", fields[1].c_str());
        info->size = strtoull(fields[2].c_str(), nullptr, 10);
        // From here the list holds the record, so the error paths above free only the list.
        KESTLvmLvInfoPush(&list, info);
    }
    *ppList = list;
    return 0;
}
