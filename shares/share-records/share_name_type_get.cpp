/*
 * Classifies a share name as eSATA, USB, reserved, service or ordinary (0). The tests run in a
 * fixed order and the first match decides, so a name gets the bits of one rule alone. Service
 * names count only while KESTShareServiceSupported confirms the service behind them.
 */
#include <cstring>
#include <initializer_list>

#include "kest_share.h"
#include "qlib_info.h"
#include "text_lines.h"

namespace {

using kest::core::StartsWith;

bool IsOneOf(const char *name, std::initializer_list<const char *> names)
{
    for (const char *candidate : names) {
        if (strcmp(name, candidate) == 0) {
            return true;
        }
    }
    return false;
}

// An "@" is the mark of the system's own folders, except in a name that is
// enclosed in them.
bool ReservedByAt(const char *name)
{
    // "@tmp", "a@b" and "a@" are reserved, while "@a@" is not, since it both starts and ends with
    // the mark.
    const char *last = strrchr(name, '@');
    if (last == nullptr) {
        return false;
    }
    return !(name[0] == '@' && last[1] == '\0');
}

// Names are matched with their exact case, so "Web" is no service name. "music" is enough for
// either of two services.
bool SupportedService(const char *name)
{
    if (strcmp(name, "web") == 0) {
        return KESTShareServiceSupported(KEST_SHARE_SERVICE_WEB);
    }
    if (strcmp(name, "music") == 0) {
        return KESTShareServiceSupported(KEST_SHARE_SERVICE_MEDIA) ||
               KESTShareServiceSupported(KEST_SHARE_SERVICE_ITUNES);
    }
    if (strcmp(name, "video") == 0) {
        return KESTShareServiceSupported(KEST_SHARE_SERVICE_MEDIA);
    }
    if (strcmp(name, "photo") == 0) {
        return KESTShareServiceSupported(KEST_SHARE_SERVICE_PHOTO);
    }
    if (strcmp(name, "NetBackup") == 0) {
        return KESTShareServiceSupported(KEST_SHARE_SERVICE_NETBKP);
    }
    if (strcmp(name, "watchpost") == 0) {
        return KESTShareServiceSupported(KEST_SHARE_SERVICE_WATCHPOST);
    }
    return false;
}

}  // namespace

int KESTShareNameTypeGet(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    // These names are tested before the disk count, so they keep their reserved bit even on a
    // system without internal disks.
    if (StartsWith(szName, "satashare") || strcmp(szName, "satabackup") == 0) {
        return KEST_SHARE_NAME_ESATA | KEST_SHARE_NAME_RESERVED;
    }
    if (StartsWith(szName, "usbshare") || strcmp(szName, "usbbackup") == 0) {
        return KEST_SHARE_NAME_USB | KEST_SHARE_NAME_RESERVED;
    }
    // With no internal disks every remaining name is taken as USB, including "homes" and the
    // others listed below.
    if (QLIBCConfMaxDisksGet() == 0) {
        return KEST_SHARE_NAME_USB;
    }
    if (IsOneOf(szName, {"home", "homes", "printers", "global"}) || ReservedByAt(szName) ||
        IsOneOf(szName, {"lost+found", ".", ".."})) {
        return KEST_SHARE_NAME_RESERVED;
    }
    return SupportedService(szName) ? KEST_SHARE_NAME_SERVICE : 0;
}
