/*
 * Judges whether the package may replace the installed version, testing the major versions, then
 * the upgrade step, then the build numbers. A refusal returns -1 with the reason in pCode, except
 * for a null argument, where pCode is left alone. Acceptance adds a line to the update log.
 */
#include <cstdio>

#include "qlib_log.h"
#include "updt_message.h"
#include "updt_report.h"
#include "updt_version.h"

int UPDTCheckVersion(const UPDT_VERSION_INFO *pInstalled, const UPDT_VERSION_INFO *pPackage,
                     int fNetInstall, int fEqualAllowed, int *pCode)
{
    if (!pInstalled || !pPackage || !pCode) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    if (pInstalled->major <= 1 || pPackage->major <= 1) {
        QLIB_LOG(LOG_ERR, "%s:%d orgMajorVersion=%d, patch version: %d", pInstalled->major,
                 pPackage->major);
        *pCode = UPDT_ERR_PATCH;
        return -1;
    }
    // An installer has no configuration to carry over, so it may skip the
    // intermediate versions.
    if (!fNetInstall && pInstalled->version < 400) {
        QLIB_LOG(LOG_ERR, "%s:%d orgVXMVersion=%d", pInstalled->version);
        // Version is major * 100 + minor, so an installed 2.0 (200) is sent to 2.2 first, while
        // 2.2 (202) is sent to 4.0.
        const char *szMessage = pInstalled->version <= 200 ? "Please upgrade to VXM 2.2 first."
                                                           : "Please upgrade to VXM 4.0 first.";
        UPDTSetMessage(szMessage);
        *pCode = UPDT_ERR_UPDATE;
        return -1;
    }
    QLIB_LOG(LOG_ERR, "%s:%d orgBuildNumber = %d, newBuildNumber=%d", pInstalled->build,
             pPackage->build);
    // The build number alone decides here: a package with a higher version but a lower build is
    // refused.
    bool newer =
        fEqualAllowed ? pPackage->build >= pInstalled->build : pPackage->build > pInstalled->build;
    if (!newer) {
        *pCode = UPDT_ERR_VERSION;
        return -1;
    }
    // Eight 32-bit numbers of up to 11 characters and the 39 fixed ones need 128 bytes with the
    // NUL, so the line is never cut.
    char szHistory[160];
    snprintf(szHistory, sizeof(szHistory),
             "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d", pInstalled->major,
             pInstalled->minor, pInstalled->buildPhase, pInstalled->build, pPackage->major,
             pPackage->minor, pPackage->buildPhase, pPackage->build);
    UPDTLogAppend(szHistory);
    return 0;
}
