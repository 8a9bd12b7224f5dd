/*
 * Reads one pvs line into a record, by the position of its fields: device, group, group UUID,
 * count. A field that is missing leaves its member as it was, so the caller passes a zeroed
 * record.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kest_lvm.h"
#include "lvm_fields.h"
#include "qlib_err.h"

int KESTLvmPvParseLine(const char *szLine, LVM_PV_SB *pPvSb)
{
    if (szLine == nullptr || pPvSb == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string line(szLine, strcspn(szLine, "\n"));
    // The tool indents by two blanks.
    std::vector<std::string> fields =
        kest::storage::LvmFields(line.size() > 2 ? line.substr(2) : std::string(), "|");
    if (fields.size() > 0) {
        snprintf(pPvSb->szPvName, sizeof pPvSb->szPvName, "%s", fields[0].c_str());
    }
    // Empty fields are dropped before this. A device without a group, "  /dev/md3|||0", has "0" at
    // index 1, and the "vg" test keeps that from becoming a group path.
    if (fields.size() > 1 && fields[1].compare(0, 2, "vg") == 0) {
        snprintf(pPvSb->szVgPath, sizeof pPvSb->szVgPath, "/dev/%s", fields[1].c_str());
    }
    if (fields.size() > 2) {
        snprintf(pPvSb->szVgUUID, sizeof pPvSb->szVgUUID, "%s", fields[2].c_str());
    }
    if (fields.size() > 3) {
        pPvSb->pvCount = atoi(fields[3].c_str());
    }
    return 0;
}
