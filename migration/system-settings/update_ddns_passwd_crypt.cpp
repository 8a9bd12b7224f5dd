#include <cerrno>
#include <cstring>

#include "marked_rewrite.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_scramble.h"
#include "qlib_szlist.h"
#include "settings_files.h"

namespace {
using kest::migration::kDdnsConf;
constexpr const char *kMark = "migrated_ddns_passwd";
// The provider files keep at most 172 characters of an encrypted password.
constexpr size_t kEncryptedSize = 173;
}  // namespace

int UpdateDDNSPasswdCrypt(void)
{
    // A plain password can look like an encrypted one, so only the mark tells
    // them apart: all of them are encrypted in one replacement of the file
    // that happens only with the mark set.
    kest::migration::MarkedRewrite rewrite(kDdnsConf, kMark);
    int begun = rewrite.Begin();
    if (begun != 0) {
        if (begun < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to stage %s (%s)", kDdnsConf, strerror(errno));
        }
        return begun < 0 ? -1 : 0;
    }
    const char *staged = rewrite.Staged().c_str();
    QLIBSZLIST *sections = QLIBCSzListAlloc(1024);
    if (sections == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Out of memory");
        return -1;
    }
    bool changed = false;
    bool failed = false;
    int count = QLIBCFileEnumSection(staged, &sections);
    for (int i = 0; i < count; ++i) {
        const char *section = QLIBCSzListItem(sections, i);
        char plain[4096] = "";
        if (QLIBCFileGetSectionValue(staged, section, "passwd", plain, sizeof plain) < 0) {
            continue;
        }
        char encrypted[kEncryptedSize] = "";
        if (QLIBCryptSzEncrypt(plain, encrypted, sizeof encrypted) == nullptr) {
            MIGRATION_LOG(LOG_ERR, "%s:%d passwd of [%s] does not fit its encrypted form", section);
            failed = true;
            continue;
        }
        if (QLIBCFileSetSectionValue(staged, section, "passwd", encrypted, "\t%s=%s\n") < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set passwd of [%s] " QLIB_ERR_FMT, section,
                          QLIB_ERR_ARGS);
            failed = true;
            continue;
        }
        changed = true;
    }
    QLIBCSzListFree(sections);
    // Once one password is encrypted the step must not run again, even when
    // another one could not be.
    if (changed && rewrite.Commit() < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set %s and replace %s (%s)", kMark, kDdnsConf,
                      strerror(errno));
        failed = true;
    }
    return failed ? -1 : 0;
}
