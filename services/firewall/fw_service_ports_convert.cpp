/*
 * Turns a chain of port nodes into a list of port texts, building it in a local owner and handing
 * it over at the end.
 */
#include <string>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sz_owners.h"

int KESTFWServicePortsConvert(const KEST_SERVICE_CONF_PORT *pPorts, KEST_FW_PORTS *pOut)
{
    if (pOut == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters, kesterr=" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (pPorts == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::SzListPtr list(QLIBCSzListAlloc(512));
    if (list.get() == nullptr) {
        return -1;
    }
    int protocol = 0;
    for (const KEST_SERVICE_CONF_PORT *node = pPorts; node != nullptr; node = node->next) {
        // A range from 5000 to 5010 becomes "5000-5010"; without is_range, end is ignored and the
        // text is "5000".
        std::string text = std::to_string(node->begin);
        if (node->is_range) {
            text += "-" + std::to_string(node->end);
        }
        if (QLIBCSzListPush(kest::base::Out(list), text.c_str()) < 0) {
            return -1;
        }
        protocol = KESTFWProtocolNormalize(static_cast<int>(node->protocol));
    }
    // Written only after every push has succeeded, so a failure leaves pOut unchanged.
    pOut->protocol = protocol;
    // From here the caller owns the list.
    pOut->pList = list.release();
    return 0;
}
