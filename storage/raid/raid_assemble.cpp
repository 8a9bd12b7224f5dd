/*
 * Builds an mdadm assemble command from the spec and runs it. A result of -1 means bad parameters;
 * an mdadm failure is logged and still returns 0, so callers must look at the array itself.
 */
#include <string>
#include <vector>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTRaidAssemble(const RAID_ASSEMBLE_SPEC *pSpec)
{
    if (pSpec == nullptr || pSpec->szDevPath == nullptr || QLIBCSzListCount(pSpec->pMembers) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::vector<std::string> argv = {"/sbin/mdadm", pSpec->szDevPath, "-A"};
    if (pSpec->force) {
        argv.push_back("-f");
    }
    // An empty UUID counts as none, which keeps "-u" from being passed with an empty value.
    if (pSpec->szUUID != nullptr && pSpec->szUUID[0] != '\0') {
        argv.push_back("-u");
        argv.push_back(pSpec->szUUID);
    }
    // --run starts the array even when fewer members are present than it had last time.
    argv.push_back("--run");
    for (int i = 0; i < QLIBCSzListCount(pSpec->pMembers); ++i) {
        argv.push_back(QLIBCSzListItem(pSpec->pMembers, i));
    }
    // Arrays come up as far as they can; the caller reads what came up.
    if (kest::storage::RunCommand(argv) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to do '%s'",
                 kest::core::CommandText(argv, kest::storage::kToDevNull).c_str());
    }
    return 0;
}
