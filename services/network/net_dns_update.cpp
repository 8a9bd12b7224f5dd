#include <cstring>
#include <strings.h>
#include <string>

#include "file_replace.h"
#include "kest_net_dns.h"
#include "kest_net_service.h"
#include "kest_service_action.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "resolver_files.h"
#include "settings-files/settings_read.h"

namespace {

using kest::services::kResolvStatic;

constexpr const char *kResolvConf = "/etc/resolv.conf";
constexpr const char *kResolvPppoe = "/etc/ppp/resolv.conf.pppoe";
constexpr const char *kResolvDhcp = "/etc/dhcpc/resolv.conf";

// The file whose servers are in force, or null when there is nothing to copy.
const char *ChooseSource()
{
    std::string mode;
    if (kest::services::SettingRead(QLIB_INFO_CONF, "dns_mode", 512, &mode) > 0 &&
        strcasecmp(mode.c_str(), "static") == 0) {
        return QLIBCFileExist(kResolvStatic) ? kResolvStatic : nullptr;
    }
    if (QLIBCFileExist(kResolvPppoe) && KESTServicePPPoEStateGet(0) == 1) {
        return kResolvPppoe;
    }
    if (QLIBCFileExist(kResolvDhcp)) {
        if (QLIBCProcIsAlive("/sbin/dhcpcd") == 1) {
            return kResolvDhcp;
        }
        // Left by a DHCP client that has stopped.
        QLIBCFileUnlink(kResolvDhcp);
    }
    return nullptr;
}

// Puts a copy of the source in place of /etc/resolv.conf under the
// host-files lock, replaced whole: a resolver and a power cut find the old
// servers or the new ones, never none or a part, so no backup of the old
// file is needed to put it back.
bool Replace(const char *source)
{
    if (QLIBCFileLock(QLIB_LOCK_HOST | QLIB_LOCK_EXCLUSIVE, 5) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileLock failed." QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    kest::core::ReplaceOptions readable;
    readable.mode = 0644;
    kest::core::ReplaceStep step = kest::core::ReplaceWithCopy(kResolvConf, source, &readable);
    if (step != kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d copy %s form %s failed: %m", kResolvConf, source);
        QLIB_ERR_SET(step == kest::core::ReplaceStep::kRename ? QLIB_ERR_RENAME_FAILED
                                                              : QLIB_ERR_COPY_FAILED);
        return false;
    }
    return true;
}

}  // namespace

int QLIBNetDNSUpdate(void)
{
    const char *source = ChooseSource();
    // diff exits 0 for the same content.
    if (source == nullptr ||
        QLIBCProcExec("/usr/bin/diff", source, kResolvConf, nullptr, nullptr) == 0) {
        QLIBCFileUnlink(kResolvStatic);
        return 0;
    }
    if (!Replace(source)) {
        QLIBCFileUnlock(QLIB_LOCK_HOST);
        // The static list stays for the next update: deleting it would lose
        // the servers just set.
        return -1;
    }
    KESTServiceDDNSDaemonAction(KEST_SERVICE_RELOAD);
    QLIBNetService(KEST_SERVICE_RELAY, KEST_SERVICE_RELOAD, nullptr);
    QLIBCFileUnlink(kResolvStatic);
    QLIBCFileUnlock(QLIB_LOCK_HOST);
    return 0;
}
