/*
 * Turns the port setting of a service into a range in the caller's set. The two FTP keys are the
 * ends of one range, so asking for either reads both. An absent setting gives 0 and leaves the set
 * as it was; an unreadable one, or a value that gives no port number, gives -1.
 */
#include <cstring>
#include <string>
#include <syslog.h>

#include "kest_port_conflict.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "service_conf_text.h"
#include "settings-files/settings_read.h"

namespace {

// 1 found, 0 absent, -1 unreadable (logged).
int Read(const char *key, std::string *value)
{
    int found = kest::services::SettingRead(QLIB_INFO_CONF, key, 64, value);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get [%s] info from [%s].", key, QLIB_INFO_CONF);
    }
    return found;
}

// The node can live on the stack because QLIBPortRangeAdd copies its values into a node of its
// own.
int Add(QLIB_PORT_RANGE *set, int first, int last)
{
    KEST_SERVICE_CONF_PORT node = {};
    node.is_range = first != last ? 1 : 0;
    node.begin = first;
    node.end = last;
    if (QLIBPortRangeAdd(set, &node) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeAdd().");
        return -1;
    }
    return 0;
}

}  // namespace

int GetServicePort(const char *szKey, QLIB_PORT_RANGE *pSet)
{
    if (szKey == nullptr || pSet == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strcmp(szKey, "ftplowport") == 0 || strcmp(szKey, "ftphighport") == 0) {
        std::string low, high;
        int lowFound = Read("ftplowport", &low);
        int highFound = Read("ftphighport", &high);
        // Failed reads are ruled out first, so that the tests below can take 0 to mean absent.
        if (lowFound < 0 || highFound < 0) {
            return -1;
        }
        // Without the high end there is no range to add, even if the low end is set; a high end
        // without a low one is an error.
        if (highFound == 0) {
            return 0;
        }
        if (lowFound == 0) {
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get [%s] info from [%s].", "ftplowport",
                     QLIB_INFO_CONF);
            return -1;
        }
        int first = kest::services::ServicePortNumber(low);
        int last = kest::services::ServicePortNumber(high);
        // The ends may come in either order: 60000 and 50000 are stored as 50000 to 60000.
        return first < 0 || last < 0 ? -1 : Add(pSet, first, last);
    }
    std::string value;
    int found = Read(szKey, &value);
    if (found <= 0) {
        return found;
    }
    int port = kest::services::ServicePortNumber(value);
    return port < 0 ? -1 : Add(pSet, port, port);
}
