/*
 * Recodes the stored SMS password from its first form to the current one and sets a mark; a run
 * that finds the mark does nothing.
 */
#include "migration_files.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "password_forms.h"
#include "qlib_file.h"

namespace {
constexpr const char *kSmsConf = "/usr/kest/etc/kestsms.conf";
constexpr const char *kMark = "migrated_smspass";
}  // namespace

int UpdateSmsPassReCrypt(void)
{
    if (kest::migration::MarkedDone(kMark)) {
        return 0;
    }
    char stored[4095] = "";
    if (QLIBCFileGetSectionValue(kSmsConf, "kestsms", "passwd", stored, sizeof stored) < 0) {
        return 0;
    }
    std::string current;
    int recoded = kest::migration::RecodeFirstForm(stored, sizeof stored, current);
    // Zero or a negative result is passed on with nothing written and no mark set.
    if (recoded <= 0) {
        return recoded;
    }
    // The mark is set only after the password is stored, so a failed write leaves the step due.
    if (QLIBCFileSetSectionValue(kSmsConf, "kestsms", "passwd", current.c_str(),
                                 kest::migration::kQuotedPair) < 0 ||
        kest::migration::MarkDone(kMark) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
