#include "support/stand-ins/standin_share_tools.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "sandbox/mounts.h"

namespace kest::test {

void KeepRealUmount()
{
    // Once, as a repeated test finds a stand-in there.
    struct stat kept;
    if (lstat(kRealUmount.c_str(), &kept) != 0) {
        WriteFile(kRealUmount, ReadFile("/usr/bin/umount"), 0755);
    }
}

void InstallShareToolStandIns()
{
    // One copy, and each tool a link to it: the program acts as the name it
    // is started by.
    const std::string program = "/.sandbox/kest-share-tools";
    WriteFile(program, ReadFile(KEST_BIN_DIR "/kest-share-tools"), 0755);
    for (const char *tool :
         {"/usr/kest/sbin/mount.ecryptfs", "/bin/umount", "/usr/kest/sbin/keyctl",
          "/usr/kest/sbin/ecryptfs-wrap-passphrase", "/usr/kest/sbin/ecryptfs-unwrap-passphrase",
          "/usr/kest/sbin/ecryptfs-rewrap-passphrase", "/usr/kest/bin/kestvxmnotify",
          "/usr/kest/bin/wpevent", "/usr/kest/bin/s2s_rmWatchedShare",
          "/usr/kest/bin/s2s_addWatchedShare", "/usr/kest/bin/s2s_syncShareRealtimeTask"}) {
        sandbox::MakeDirs(base::PathFolder(tool));
        unlink(tool);
        if (symlink(program.c_str(), tool) != 0) {
            throw std::runtime_error(std::string("link ") + tool + ": " + strerror(errno));
        }
    }
}

}  // namespace kest::test
