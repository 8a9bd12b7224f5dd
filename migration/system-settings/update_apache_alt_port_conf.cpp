#include <unistd.h>
#include <vector>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_proc.h"

namespace {
constexpr const char *kSiteFolders[] = {"/usr/kest/etc/sites-available",
                                        "/usr/kest/etc/sites-enabled"};
}  // namespace

int UpdateApacheAltPortConf(void)
{
    // find names only the folders there are: a missing one fails it.
    std::vector<const char *> argv = {"/bin/busybox", "find"};
    for (const char *folder : kSiteFolders) {
        if (access(folder, F_OK) == 0) {
            argv.push_back(folder);
        }
    }
    if (argv.size() == 2) {
        return 0;
    }
    // A site file that inherits already is left alone, so that the line is
    // never added twice.
    for (const char *word :
         {"-type", "f", "-name", "*.alt_port*", "!", "-exec", "grep", "-q",
          "RewriteOptions Inherit", "{}", ";", "-exec", "sed", "-i",
          "s/RewriteEngine on/RewriteEngine on\\nRewriteOptions Inherit/g", "{}", ";"}) {
        argv.push_back(word);
    }
    argv.push_back(nullptr);
    if (QLIBCProcExecv(argv[0], const_cast<char *const *>(argv.data()), 1) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to UpdateApacheAltPortConf");
    }
    return 0;
}
