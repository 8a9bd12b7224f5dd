#include "marked_rewrite.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "password_forms.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "settings_files.h"

namespace {
using kest::migration::kSmsConf;
constexpr const char *kMark = "migrated_smspass";
}  // namespace

int UpdateSmsPassReCrypt(void)
{
    // The value lives in another file than the mark: it is replaced only once
    // the mark is set (a recode of the current form can cut a password whose
    // scrambled bytes end in 0).
    kest::migration::MarkedRewrite rewrite(kSmsConf, kMark);
    int begun = rewrite.Begin();
    if (begun != 0) {
        if (begun < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileSetKeyValue failed");
        }
        return begun < 0 ? -1 : 0;
    }
    const char *staged = rewrite.Staged().c_str();
    char stored[4095] = "";
    if (QLIBCFileGetSectionValue(staged, "kestsms", "passwd", stored, sizeof stored) < 0) {
        return 0;
    }
    std::string current;
    int recoded = kest::migration::RecodeFirstForm(stored, sizeof stored, current);
    if (recoded <= 0) {
        return recoded;
    }
    if (QLIBCFileSetSectionValue(staged, "kestsms", "passwd", current.c_str(),
                                 QLIB_INFO_PAIR_FORMAT) < 0 ||
        rewrite.Commit() < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
