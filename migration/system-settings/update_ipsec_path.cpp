#include <string>
#include <vector>

#include "migration_log.h"
#include "migration_steps.h"
#include "program_run.h"
#include "qlib_file.h"

namespace {

// The paths are the step's own constants; the tools' complaints go where
// the updater's own go.
void RunTool(const std::vector<std::string> &argv)
{
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    (void)kest::core::Run(argv, options);
}

// A folder already in its new place wins; else the old one moves there.
void MoveFolder(const char *oldPath, const char *newPath)
{
    if (QLIBCFileCheckDir(newPath) == 1) {
        RunTool({"/bin/rm", "-rf", oldPath});
    } else if (QLIBCFileCheckDir(oldPath) == 1) {
        RunTool({"/bin/mv", oldPath, newPath});
    }
}

}  // namespace

int UpdateIpsecPath(void)
{
    if (QLIBCFileExist("/usr/sbin/ipsec") == 1) {
        RunTool({"/bin/rm", "-rf", "/usr/local/sbin/ipsec"});
    } else if (QLIBCFileExist("/usr/local/sbin/ipsec") == 1) {
        RunTool({"/bin/mv", "/usr/local/sbin/ipsec", "/usr/sbin/ipsec"});
    }
    if (QLIBCFileCheckDir("/usr/kest/ipsec") != 1) {
        RunTool({"/bin/mkdir", "-p", "/usr/kest/ipsec"});
    }
    MoveFolder("/usr/local/lib/ipsec", "/usr/kest/ipsec/lib");
    MoveFolder("/usr/local/libexec/ipsec", "/usr/kest/ipsec/libexec");
    return 0;
}
