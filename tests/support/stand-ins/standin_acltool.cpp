#include "support/stand-ins/standin_acltool.h"

#include <string>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"

namespace kest::test {

std::vector<std::string> AclToolCalls()
{
    return Exists(kAclToolCallsFile) ? FileLines(kAclToolCallsFile) : std::vector<std::string>{};
}

void InstallAclToolStandIn(int exitStatus)
{
    if (exitStatus != 0) {
        WriteFile(kAclToolExitFile, std::to_string(exitStatus) + "\n");
    } else {
        // Clears a status left by an earlier install; without the file the program exits 0.
        unlink(kAclToolExitFile);
    }
    WriteFile("/usr/kest/bin/kestacltool", ReadFile(KEST_BIN_DIR "/kest-acltool"), 0755);
}

}  // namespace kest::test
