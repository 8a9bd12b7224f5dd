/*
 * Parses a text such as "80,8000:8010/tcp" into port nodes of one direction. The part after the
 * slash is read first, because its protocols go into every node. The list is built privately and
 * handed over only when the whole text has parsed, so a bad item leaves *ppList null.
 */
#include <cstdlib>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "service_conf_text.h"

using kest::services::ServicePortNumber;
using kest::services::Trimmed;

int KESTServiceConfPortsGet(const char *szText, int direction, KEST_SERVICE_CONF_PORT **ppList)
{
    // *ppList must start out null because the result is assigned to it, not joined on; a list
    // already there would be lost.
    if (szText == nullptr ||
        (direction != KEST_SERVICE_PORT_SRC && direction != KEST_SERVICE_PORT_DST) ||
        ppList == nullptr || *ppList != nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::string text = szText;
    const size_t slash = text.find('/');
    const std::string ports = text.substr(0, slash);
    int protocols = KEST_SERVICE_PROTO_TCP | KEST_SERVICE_PROTO_UDP;
    if (slash != std::string::npos) {
        std::string words = text.substr(slash + 1);
        // The parser trims and lowers its text in place, so it works on a copy and the log below
        // can show the words as written. Nothing after the slash means both protocols.
        protocols = KESTServiceConfProtocolParse(&words[0]);
        if (protocols < 0) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            QLIB_LOG(LOG_ERR,
                     "%s:%d protocol format error (protocol: %s), it should be \"tcp\", \"udp\" or "
                     "\"tcp,udp\", kesterr=" QLIB_ERR_FMT,
                     text.c_str() + slash + 1, QLIB_ERR_ARGS);
            return -1;
        }
    }
    KEST_SERVICE_CONF_PORT *list = nullptr;
    size_t start = 0;
    while (true) {
        const size_t comma = ports.find(',', start);
        // Without a further comma the length is huge, and substr stops at the end of the text.
        const std::string item = Trimmed(ports.substr(start, comma - start));
        const size_t colon = item.find(':');
        const int begin = ServicePortNumber(item.substr(0, colon));
        // A single port gets end 0, which passes the check below; readers must look at is_range
        // before they use end.
        const int end = colon == std::string::npos ? 0 : ServicePortNumber(item.substr(colon + 1));
        if (begin < 0 || end < 0) {
            // Frees the nodes of the items before this one, which the caller has not seen yet.
            KESTServiceConfPortListFree(list);
            return -1;
        }
        auto *node =
            static_cast<KEST_SERVICE_CONF_PORT *>(calloc(1, sizeof(KEST_SERVICE_CONF_PORT)));
        if (node == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate for service, kesterr=" QLIB_ERR_FMT,
                     QLIB_ERR_ARGS);
            KESTServiceConfPortListFree(list);
            return -1;
        }
        // A range stays as written; its text form puts the smaller port first.
        node->kind = static_cast<uint32_t>(direction);
        node->is_range = colon != std::string::npos ? 1 : 0;
        node->protocol = static_cast<uint32_t>(protocols);
        node->begin = begin;
        node->end = end;
        // Nodes go in at the head, so "80,443" gives a list of 443, then 80.
        node->next = list;
        list = node;
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    *ppList = list;
    return 0;
}
