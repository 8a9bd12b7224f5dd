#include "migration_log.h"
#include "migration_steps.h"
#include "program_run.h"
#include "qlib_file.h"
#include "qlib_proc.h"

namespace {

constexpr const char *kOldConf = "/usr/kest/etc/packages/Postvault/OldConf/";

struct MailFile {
    const char *path;
    const char *name;  // as the failure line names it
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
        if (QLIBCProcExec("/bin/cp", file.path, kOldConf, nullptr, nullptr) != 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d backup %s failed.", file.name);
        }
    }
    return 0;
}
