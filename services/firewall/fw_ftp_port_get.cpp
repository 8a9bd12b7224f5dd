/*
 * Lists the FTP control port and, when both ends are configured, the passive port range as a
 * second item. An unreadable setting is logged and returns 0 with the caller's list untouched, so
 * it looks like a service without ports.
 */
#include <syslog.h>

#include "fw_port_getter.h"
#include "kest_firewall.h"
#include "kest_ftp.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "settings-files/settings_read.h"

using kest::services::SettingRead;

int KESTFWFtpPortGet(PQLIBSZLIST *ppList)
{
    if (kest::services::FWCheckListAddress(ppList) < 0) {
        return -1;
    }
    std::string port;
    if (SettingRead(QLIB_INFO_CONF, "ftpport", 16, &port) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get val of 'ftpport', errno=0x%X", QLIBCErrGet());
        return 0;
    }
    // An absent or empty setting falls back to the standard FTP port 21.
    std::vector<std::string> ports = {port.empty() ? "21" : port};
    std::string low, high;
    int lowFound = SettingRead(QLIB_INFO_CONF, "ftplowport", 16, &low);
    int highFound = SettingRead(QLIB_INFO_CONF, "ftphighport", 16, &high);
    if (lowFound < 0 || highFound < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get val of 'ftp low/high port', errno=0x%X",
                 QLIBCErrGet());
        return 0;
    }
    // Both ends must be set. With port 21, low 5000 and high 5100 the list is "21", "5000-5100";
    // if either end is "0", the default passive range takes its place, provided it can be read.
    if (lowFound > 0 && highFound > 0) {
        KEST_FTP_PASV_RANGE range;
        if (low != "0" && high != "0") {
            ports.push_back(low + "-" + high);
        } else if (KESTFWPortRangeEnabled() && KESTFTPDefaultPasvPortGet(&range) == 0) {
            ports.push_back(std::to_string(range.first) + "-" + std::to_string(range.last));
        }
    }
    return kest::services::FWPortsGive(ppList, ports);
}
