/*
 * Activates one volume group through `vgchange -ay`, or runs the command without a group name when
 * the path is null or empty. A failed run is logged with its full command text and gives -1.
 */
#include <string>
#include <vector>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "storage_command.h"

int KESTLvmVgActivate(const char *szVgPath)
{
    // No group: every group.
    std::vector<std::string> argv = {"/sbin/vgchange", "-ay"};
    if (szVgPath != nullptr && szVgPath[0] != '\0') {
        argv.push_back(szVgPath);
    }
    if (kest::storage::RunCommand(argv) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to do '%s'",
                 kest::storage::CommandText(argv, kest::storage::kToDevNull).c_str());
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
