/*
 * Reads the [global] section of smb.conf and reports the name the machine works under, whether it
 * is a domain member and, if asked, whether Samba is to run. With security "ads" the name is the
 * realm, otherwise the workgroup. A missing key fails the whole query.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "wini.h"

int WINIQuery1(char *szName, int cbName, int *pfMember, int *pfRunSamba)
{
    QLIB_ARG_CHECK(NULL != szName && 0 < cbName, cbName, -1);
    QLIB_ARG_CHECK(NULL != pfMember, 0, -1);
    // Clearing the whole buffer gives an empty name on the later failures and the closing NUL for
    // the strncpy below, which copies at most cbName - 1 bytes.
    memset(szName, 0, static_cast<size_t>(cbName));
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Stays -1 unless the last branch is reached, so that every path below goes through the one
    // free of the hash.
    int rc = -1;
    const char *security = nullptr;
    const char *name = nullptr;
    if (QLIBCFileGetSection(kest::services::domain::kSmbConf, "global", &hash) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileGetSection failed [%X]!!", QLIBCErrGet());
    } else if ((security = QLIBCSzHashGetValue(hash, "security")) == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d key [security] not found or error!!");
    } else if (strcmp(security, "ads") == 0 &&
               (name = QLIBCSzHashGetValue(hash, "realm")) == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d key [realm] not found or error!!");
    } else if (strcmp(security, "ads") != 0 &&
               (name = QLIBCSzHashGetValue(hash, "workgroup")) == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d key [workgroup] not found or error!!");
    } else {
        // The outputs are written only here, once every needed key was found; on failure pfMember
        // and pfRunSamba keep what they held.
        strncpy(szName, name, static_cast<size_t>(cbName) - 1);
        *pfMember = strcmp(security, "domain") == 0 || strcmp(security, "ads") == 0 ? 1 : 0;
        if (pfRunSamba != nullptr) {
            *pfRunSamba = WINIIsRunSamba();
        }
        rc = 0;
    }
    // The name and security pointers come from the hash, so it is freed only after their last use.
    QLIBCSzHashFree(hash);
    return rc;
}
