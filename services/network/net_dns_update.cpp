#include <cstring>
#include <strings.h>
#include <string>
#include <sys/stat.h>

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
constexpr const char *kResolvBackup = "/etc/resolv.conf.update";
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

// Puts the source in place of /etc/resolv.conf under the host-files lock,
// keeping the old file as the backup until the new one is complete. On
// failure the old file is back; only a backup made here is put back, never
// one that another process holding the lock made.
bool Replace(const char *source)
{
    if (QLIBCFileLock(QLIB_LOCK_HOST | QLIB_LOCK_EXCLUSIVE, 5) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileLock failed." QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    struct stat st;
    bool hadFile = lstat(kResolvConf, &st) == 0;
    if (hadFile && QLIBCFileRename(kResolvConf, kResolvBackup) != 0) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return false;
    }
    bool copied = QLIBCProcExec("/bin/cp", source, kResolvConf, nullptr, nullptr) == 0;
    if (!copied) {
        QLIB_LOG(LOG_ERR, "%s:%d copy %s form %s failed: %m", kResolvConf, source);
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
    } else if (chmod(kResolvConf, 0644) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d chmod %s failed: %m", kResolvConf);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        copied = false;
    }
    if (!copied) {
        if (hadFile) {
            QLIBCFileRename(kResolvBackup, kResolvConf);
        } else {
            QLIBCFileUnlink(kResolvConf);
        }
        return false;
    }
    QLIBCFileUnlink(kResolvBackup);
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
