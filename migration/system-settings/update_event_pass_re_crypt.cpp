/*
 * Recodes the stored "eventpasscrypted" value from its first scrambled form, once. The mark in the
 * settings tells a recoded value from one that still needs it; a run that finds no stored value
 * returns 0 and sets no mark.
 */
#include "migration_log.h"
#include "migration_steps.h"
#include "password_forms.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_szhash.h"
#include "step_marks.h"

namespace {
constexpr const char *kMark = "migrated_eventpass";
}  // namespace

int UpdateEventPassReCrypt(void)
{
    if (kest::migration::MarkedDone(kMark)) {
        return 0;
    }
    char stored[4096] = "";
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, "eventpasscrypted", stored, sizeof stored, 0) <= 0) {
        return 0;
    }
    std::string current;
    int recoded = kest::migration::RecodeFirstForm(stored, sizeof stored, current);
    // Zero or less ends the step with that same result and without the mark, so another run would
    // try again.
    if (recoded <= 0) {
        return recoded;
    }
    // The new value and its mark in one rewrite: neither is ever stored
    // without the other.
    QLIBSZHASH *keys = QLIBCSzHashAlloc(1024);
    // The chain stops at its first failure, so the file is written only with both pairs in the
    // hash.
    bool written = keys != nullptr &&
                   QLIBCSzHashSetValue(&keys, "eventpasscrypted", current.c_str()) >= 0 &&
                   QLIBCSzHashSetValue(&keys, kMark, "yes") >= 0 &&
                   QLIBCFileSetKeys(QLIB_INFO_CONF, keys, nullptr, QLIB_INFO_PAIR_FORMAT) >= 0;
    QLIBCSzHashFree(keys);
    if (!written) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
