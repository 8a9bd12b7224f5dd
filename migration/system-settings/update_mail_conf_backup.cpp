#include <string>

#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "program_run.h"
#include "qlib_file.h"

namespace {

constexpr const char *kOldConf = "/usr/kest/etc/packages/Postvault/OldConf/";

struct MailFile {
    const char *path;
    const char *name;  // its backup's name, as the failure line names it
};

constexpr MailFile kMailFiles[] = {
    {"/usr/kest/quillpost/etc/aliases", "aliases"},
    {"/usr/kest/quillpost/etc/main.cf", "main.cf"},
    {"/usr/kest/quillpost/etc/master.cf", "master.cf"},
    {"/usr/kest/quillpost/etc/dovecot.conf", "dovecot.conf"},
};

}  // namespace

int UpdateMailConfBackup(void)
{
    if (!kest::core::Run({"/bin/mkdir", "-p", "/usr/kest/etc/packages/Postvault/OldConf"})
             .Succeeded()) {
        MIGRATION_LOG(LOG_ERR, "%s:%d backup aliases failed.");
    }
    for (const MailFile &file : kMailFiles) {
        // A mail server without one of its files has nothing of it to keep.
        if (QLIBCFileExist(file.path) != 1) {
            continue;
        }
        // Each backup replaced whole: a cut leaves the one kept before, never a part.
        const std::string backup = std::string(kOldConf) + file.name;
        if (kest::core::ReplaceWithCopy(backup, file.path) != kest::core::ReplaceStep::kDone) {
            MIGRATION_LOG(LOG_ERR, "%s:%d backup %s failed.", file.name);
        }
    }
    return 0;
}
