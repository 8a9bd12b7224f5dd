/*
 * Replaces the plain "eventpass" setting with "eventpasscrypted", which holds the password's first
 * scrambled form. If the read yields no plain value, the settings stay untouched and the result is
 * 0.
 */
#include "migration_log.h"
#include "migration_steps.h"
#include "password_forms.h"
#include "qlib_file.h"
#include "qlib_info.h"

int UpdateEventPassCrypt(void)
{
    char plain[4095] = "";
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, "eventpass", plain, sizeof plain, 0) <= 0) {
        return 0;
    }
    const std::string scrambled = kest::migration::FirstScrambledForm(plain);
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "eventpasscrypted", scrambled.c_str(),
                             QLIB_INFO_PAIR_FORMAT) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileSetKeyValue failed");
        return -1;
    }
    // The plain key goes only after the scrambled one is stored; if this fails, another run
    // scrambles the same value again.
    if (QLIBCFileRemoveKey(QLIB_INFO_CONF, "eventpass") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileRemoveKey failed");
        return -1;
    }
    return 0;
}
