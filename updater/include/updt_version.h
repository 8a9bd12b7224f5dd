#ifndef KEST_UPDATER_UPDT_VERSION_H
#define KEST_UPDATER_UPDT_VERSION_H

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

// The version of a system or of an upgrade package. Sizes are in KB and
// belong to packages only.
typedef struct {
    char szUnique[33];  // model identifier
    int major;
    int minor;
    int version;  // major * 100 + minor % 100
    int build;
    int buildPhase;
    int64_t extractSize;         // root file system, unpacked
    int64_t packageExtractSize;  // packages, unpacked
    int64_t indexdbExtractSize;  // index database, unpacked
} UPDT_VERSION_INFO;

#ifdef __cplusplus
static_assert(sizeof(UPDT_VERSION_INFO) == 80 && offsetof(UPDT_VERSION_INFO, major) == 36 &&
                  offsetof(UPDT_VERSION_INFO, extractSize) == 56,
              "same record on every target");
#endif

QLIB_BEGIN_DECLS

// The readers and the check return 0, or -1 with the upgrade's result code in
// *pCode (left alone for missing arguments).
int UPDTReadSysVersion(const char *szRoot, UPDT_VERSION_INFO *pInfo, int *pCode);
int UPDTReadPatchVersion(const char *szDir, UPDT_VERSION_INFO *pInfo, int *pCode);
int UPDTCheckVersion(const UPDT_VERSION_INFO *pInstalled, const UPDT_VERSION_INFO *pPackage,
                     int fNetInstall, int fEqualAllowed, int *pCode);

QLIB_END_DECLS

#endif
