/*
 * Shared steps of the port getters: check the caller's list address, read a setting, and hand back
 * a new list. FWPortsGive does not check the address itself, so FWCheckListAddress has to come
 * first.
 */
#include "fw_port_getter.h"

#include <syslog.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "settings-files/settings_read.h"

namespace kest::services {

int FWSettingRead(const char *key, std::string *value)
{
    int found = SettingRead(QLIB_INFO_CONF, key, 16, value);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get val of '%s', errno=0x%X", key, QLIBCErrGet());
    }
    return found;
}

bool FWSwitchOn(const char *key)
{
    // Any answer other than 1 counts as off.
    return QLIBCFileCheckKeyValue(QLIB_INFO_CONF, key, "yes", 1) == 1;
}

int FWCheckListAddress(PQLIBSZLIST *ppList)
{
    if (ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    return 0;
}

int FWPortsGive(PQLIBSZLIST *ppList, const std::vector<std::string> &ports)
{
    // Having no ports is a success that leaves *ppList unwritten, so callers should start with a
    // null pointer.
    if (ports.empty()) {
        return 0;
    }
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    for (size_t i = 0; list != nullptr && i < ports.size(); ++i) {
        if (QLIBCSzListPush(&list, ports[i].c_str()) < 0) {
            // Clearing the pointer ends the loop and leads to the same error exit as a failed
            // allocation. *ppList is set only once every port is in, so no partial list gets out.
            QLIBCSzListFree(list);
            list = nullptr;
        }
    }
    if (list == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate for ports number, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    *ppList = list;
    return 0;
}

int FWSettingPortGet(PQLIBSZLIST *ppList, const char *key, bool failUnreadable)
{
    if (FWCheckListAddress(ppList) < 0) {
        return -1;
    }
    std::string port;
    int found = FWSettingRead(key, &port);
    if (found < 0) {
        // Without failUnreadable, a read error gives the same answer as a setting that is absent.
        return failUnreadable ? -1 : 0;
    }
    return FWPortsGive(ppList,
                       port.empty() ? std::vector<std::string>{} : std::vector<std::string>{port});
}

}  // namespace kest::services
