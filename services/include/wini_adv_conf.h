#ifndef KEST_SERVICES_WINI_ADV_CONF_H
#define KEST_SERVICES_WINI_ADV_CONF_H

// The administrator's advanced file-service options, kept in [global] of
// /usr/kest/etc/smbinfo.conf, from which Samba's start script builds its
// configuration.

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

#define WINI_SMBINFO_CONF "/usr/kest/etc/smbinfo.conf"

// Flags are 0 or 1.
typedef struct WINI_ADV_CONF {
    int32_t followSymlinks;        // "follow symlinks"
    int32_t wideLinks;             // "wide links" and "allow insecure widelinks"
    int32_t msdfsRoot;             // "msdfs root"
    int32_t logLevel;              // "log level"
    int32_t enableVetoFiles;       // "enable veto files"
    char szVetoFiles[1024];        // "veto files"
    int32_t serverSigning;         // "server signing"
    int32_t dirSort;               // "vfs objects" = "dirsort"
    int32_t enableNt4Enum;         // "enable nt4 enum"
    int32_t resetOnZeroVc;         // "reset on zero vc"
    int32_t advancedDomainOption;  // "advanced_domain_option"
    int32_t winbindExpandGroups;   // "winbind expand groups", 1 to 99
    char szRegisterNic[1024];      // "register nic": interface names, comma-separated
} WINI_ADV_CONF;

#ifdef __cplusplus
static_assert(offsetof(WINI_ADV_CONF, serverSigning) == 1044 && sizeof(WINI_ADV_CONF) == 2092,
              "the same layout on the 32-bit target");
#endif

// What WINISetAdvConf writes.
#define WINI_ADV_CONF_BASIC 1
#define WINI_ADV_CONF_ADVANCED 2
#define WINI_ADV_CONF_ALL 3

QLIB_BEGIN_DECLS

// Fills the record from smbinfo.conf (cleared, with 0, when the file or its
// section cannot be read). 0 or -1.
int WINIGetAdvConf(WINI_ADV_CONF *pConf);
// Writes the basic, the advanced or all options of the record into
// smbinfo.conf, keeping its other keys. 0 or -1.
int WINISetAdvConf(WINI_ADV_CONF conf, int mode);
// Put the basic or advanced options' keys into a section hash. 0, or -1
// (QLIB_ERR_OPERATION_FAILED).
int WINISetAdvConfBasic(const WINI_ADV_CONF *pConf, PQLIBSZHASH *ppHash);
int WINISetAdvConfAdvanced(const WINI_ADV_CONF *pConf, PQLIBSZHASH *ppHash);
// Keeps in the list only the names of interfaces that are up: the number
// left, or -1.
int WINICheckNic(PQLIBSZLIST *ppList);
// 1 when the key's value is exactly szExpected, else 0.
int WINIAdvConfYesGet(const QLIBSZHASH *pHash, const char *szKey, const char *szExpected);

QLIB_END_DECLS

#endif
