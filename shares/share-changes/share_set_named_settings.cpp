// The settings that name a changed share by its name: the SD and USB copy
// destinations, the FTP anonymous root and the default share.

#include <cstring>

#include "kest_share.h"
#include "kest_share_change.h"
#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_unicode.h"
#include "share_set_change.h"

namespace kest::shares::share_set {

namespace {

constexpr int kValueSize = 492;

}  // namespace

// A kind the system does not support is skipped; a failed read or write ends the loop, so a
// failure for SD leaves USB unread.
int Change::CopyDestinations()
{
    struct Kind {
        const char *support;
        int kind;
        const char *message;
    };
    for (const Kind &k :
         {Kind{"sdcopy", KEST_USBCOPY_SD, "%s:%d Failed to get SDCopy destination folder"},
          Kind{"usbcopy", KEST_USBCOPY_USB, "%s:%d Failed to get USBCopy destination folder"}}) {
        if (QLIBCConfIsSupported(k.support) != 1) {
            continue;
        }
        char value[kValueSize] = "";
        int read = USBCopyDestFolderRead(k.kind, value, sizeof value);
        // A read of 0 leaves the setting alone, and so does a name differing only in case, since
        // strcmp must match exactly.
        if (read < 0 || (read > 0 && strcmp(value, oldName_) == 0 &&
                         USBCopySetDestFolder(k.kind, share_) != 0)) {
            QLIBCLog(LOG_ERR, k.message, QLIB_SOURCE_FILE, __LINE__);
            return -1;
        }
    }
    return 0;
}

// Unlike the copy destinations, the stored name is matched whatever its case, and the new name is
// written only on a match.
int Change::FtpRoot()
{
    char value[kValueSize] = "";
    int read =
        QLIBCFileGetKeyValue(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_FTP_ROOT, value, sizeof value, 0);
    if (read < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileGetKeyValue failed!! kesterr=[0x%04X]", QLIBCErrGet());
        return -1;
    }
    if (read > 0 && QLIBCUnicodeUTF8StrCaseCmp(value, oldName_) == 0 &&
        QLIBCINFOSetKeyValue(KEST_SHARE_KEY_FTP_ROOT, share_->szName) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileGetKeyValue failed!! kesterr=[0x%04X]", QLIBCErrGet());
        return -1;
    }
    return 0;
}

// Failures here are only logged, as nothing is returned to stop the change.
void Change::DefaultShare()
{
    char value[32] = "";
    int read =
        QLIBCFileGetKeyValue(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_DEFSHARE, value, sizeof value, 0);
    // Unread, the default share is not known to be absent: it stays.
    if (read < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d %s cannot be read: left as it is, kesterr=0x%04X",
                 KEST_SHARE_KEY_DEFSHARE, QLIBCErrGet());
        return;
    }
    // An empty value counts as absent, and the built-in default is then in force.
    bool absent = read == 0 || value[0] == '\0';
    const char *current = absent ? KEST_SHARE_DEFAULT_DEFSHARE : value;
    // With the key absent, renaming the built-in default share writes its new name, while changing
    // another share writes the default out explicitly. With the key set to "a", renaming "a" to
    // "b" writes "b", while changing "c" gives null and nothing is written. A current default
    // whose name is unchanged is simply written again.
    const char *write = strcmp(current, previous_->szName) == 0 ? share_->szName
                        : absent                                ? KEST_SHARE_DEFAULT_DEFSHARE
                                                                : nullptr;
    if (write != nullptr && QLIBCINFOSetKeyValue(KEST_SHARE_KEY_DEFSHARE, write) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set key value(%s=\"%s\").", KEST_SHARE_KEY_DEFSHARE,
                 write);
    }
}

}  // namespace kest::shares::share_set
