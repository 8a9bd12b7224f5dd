// The VERSION file of a package and the running system's version files: read
// as the package's and as the system's record, then compared as an upgrade
// compares them, and read as the version file a configuration migration
// starts from. The input is the file; the system's model file holds it too.

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "migration_config_update.h"
#include "updt_version.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);
    const std::string package = kest::fuzz::ScratchDir() + "/package";
    const std::string root = kest::fuzz::ScratchDir() + "/root";
    mkdir(package.c_str(), 0755);
    mkdir(root.c_str(), 0755);
    mkdir((root + "/etc.defaults").c_str(), 0755);
    kest::fuzz::WriteFile(package + "/VERSION", content);
    kest::fuzz::WriteFile(root + "/etc.defaults/VERSION", content);
    kest::fuzz::WriteFile(root + "/etc.defaults/kestinfo.conf", content);

    UPDT_VERSION_INFO patch;
    UPDT_VERSION_INFO system;
    int patchCode = -1;
    int systemCode = -1;
    int patchRead = UPDTReadPatchVersion(package.c_str(), &patch, &patchCode);
    int systemRead = UPDTReadSysVersion(root.c_str(), &system, &systemCode);
    for (const UPDT_VERSION_INFO *record : {&patch, &system}) {
        KEST_FUZZ_CHECK(strnlen(record->szUnique, sizeof record->szUnique) <
                        sizeof record->szUnique);
    }
    KEST_FUZZ_CHECK(patchRead == 0 || patchCode > 0);
    KEST_FUZZ_CHECK(systemRead == 0 || systemCode > 0);
    if (patchRead == 0 && systemRead == 0) {
        KEST_FUZZ_CHECK(strcmp(patch.szUnique, system.szUnique) == 0);
        int code = 0;
        UPDTCheckVersion(&system, &patch, static_cast<int>(size & 1), static_cast<int>(size & 2),
                         &code);
        // The history log would grow by a line for every input.
        unlink("/var/log/kestupdate.log");
    }

    CONFIG_UPDATE_INFO migration;
    if (ConfigUpdateInfoGet((package + "/VERSION").c_str(), "all", &migration) == 0) {
        KEST_FUZZ_CHECK(migration.vxmversion != 0 && migration.event == CONFIG_UPDATE_ALL);
    }
    return 0;
}
