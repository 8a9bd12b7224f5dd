#include "migration_files.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "password_forms.h"
#include "qlib_file.h"

using kest::migration::kQuotedPair;
using kest::migration::kSystemSettings;

int UpdateEventPassCrypt(void)
{
    char plain[4095] = "";
    if (QLIBCFileGetKeyValue(kSystemSettings, "eventpass", plain, sizeof plain, 0) <= 0) {
        return 0;
    }
    const std::string scrambled = kest::migration::FirstScrambledForm(plain);
    if (QLIBCFileSetKeyValue(kSystemSettings, "eventpasscrypted", scrambled.c_str(), kQuotedPair) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileSetKeyValue failed");
        return -1;
    }
    if (QLIBCFileRemoveKey(kSystemSettings, "eventpass") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileRemoveKey failed");
        return -1;
    }
    return 0;
}
