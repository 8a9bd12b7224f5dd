/*
 * Answers 1 only when the security value in smb.conf is exactly "ads" in lower case; a failed read
 * gives 0.
 */
#include <cstring>

#include "domain_files.h"
#include "qlib_file.h"
#include "wini.h"

int WINIIsSecurityAds(void)
{
    char security[64] = "";
    return QLIBCFileGetKeyValue(kest::services::domain::kSmbConf, "security", security,
                                sizeof security, 0) > 0 &&
                   strcmp(security, "ads") == 0
               ? 1
               : 0;
}
