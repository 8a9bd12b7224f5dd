/*
 * Installs the same program under each tool's path and stores canned texts at the path that the
 * program's own code looks up.
 */
#include "standin_storage.h"

#include "appliance.h"
#include "standin_storage_forms.h"

namespace kest::test {

void InstallStorageStandIns()
{
    std::string program = ReadFile(KEST_BIN_DIR "/kest-storage");
    for (const char *path : {"/sbin/mdadm", "/sbin/vgs", "/sbin/pvs", "/sbin/lvs", "/sbin/dmsetup"}) {
        WriteFile(path, program, 0755);
    }
}

void SetCannedOutput(const std::string &program, const std::string &text)
{
    WriteFile(standin::CannedOutputPath(program), text);
}

}  // namespace kest::test
