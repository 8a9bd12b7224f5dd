/*
 * Writes a port list as two texts, the ports such as "80,8000:8010" and the protocols such as
 * "tcp,udp". Both are built in full before either buffer is written, so a bad list leaves the
 * buffers alone.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Copies the text when it fits, else QLIB_ERR_RESULT_TOO_LONG.
bool Put(const std::string &text, char *buffer, int size)
{
    // The size must also hold the terminator: "80:90" has 5 characters and needs a buffer of at
    // least 6.
    if (text.size() >= static_cast<size_t>(size)) {
        QLIB_ERR_SET(QLIB_ERR_RESULT_TOO_LONG);
        QLIB_LOG(LOG_ERR, "%s:%d input array too small" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    return true;
}

}  // namespace

int KESTServiceConfPortsToStr(const KEST_SERVICE_CONF_PORT *pList, char *szPorts, int cbPorts,
                              char *szProtocols, int cbProtocols)
{
    // An empty list is an error here, not an empty text, since the first node supplies the
    // protocols.
    if (pList == nullptr || szPorts == nullptr || cbPorts <= 0 || szProtocols == nullptr ||
        cbProtocols <= 0 || (pList->protocol & 3) == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string ports;
    for (const KEST_SERVICE_CONF_PORT *node = pList; node != nullptr; node = node->next) {
        // One protocol text stands for the whole list, so every node must have exactly the same
        // bits.
        if (node->protocol != pList->protocol) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            QLIB_LOG(LOG_ERR, "%s:%d Different protocol in port linked list" QLIB_ERR_FMT,
                     QLIB_ERR_ARGS);
            return -1;
        }
        if (!ports.empty()) {
            ports += ",";
        }
        // A range stored as 90 to 80 is written "80:90". A single port uses begin alone, as its
        // end may be 0 and the smaller of the two would then be wrong.
        ports += std::to_string(node->is_range ? std::min(node->begin, node->end) : node->begin);
        if (node->is_range) {
            ports += ":" + std::to_string(std::max(node->begin, node->end));
        }
    }
    std::string protocols;
    // The names follow the rows of the protocol table, not the order in which they were once
    // written.
    for (int row = 0; row < KESTServiceProtocolCount(); ++row) {
        int bit = 0;
        char name[8];
        if (KESTServiceProtocolBitGet(row, &bit) < 0 ||
            KESTServiceProtocolNameGet(row, name, sizeof name) < 0) {
            return -1;
        }
        if ((pList->protocol & static_cast<uint32_t>(bit)) != 0) {
            protocols += (protocols.empty() ? "" : ",") + std::string(name);
        }
    }
    // Ports go first, so when only the protocols do not fit, szPorts is already filled although
    // the result is -1.
    return Put(ports, szPorts, cbPorts) && Put(protocols, szProtocols, cbProtocols) ? 0 : -1;
}
