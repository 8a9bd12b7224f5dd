/*
 * Finds the ports that two texts have in common. Each text is first parsed into spans, then every
 * span of one is held against every span of the other, and each overlap becomes a node made by
 * KESTServiceComposePortInfo.
 */
#include "port_text_compare.h"

#include <algorithm>
#include <string>

#include "qlib_err.h"
#include "service_conf_text.h"

namespace kest::services {

bool PortSpans(const char *text, char rangeSign, std::vector<PortSpan> *spans)
{
    const std::string all = text;
    // The last item sets start to size + 1, which ends the loop. An empty text gives one empty
    // item, which is skipped.
    for (size_t start = 0; start <= all.size();) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) {
            comma = all.size();
        }
        const std::string item = Trimmed(all.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) {
            continue;
        }
        const size_t sign = item.find(rangeSign);
        int first = ServicePortNumber(item.substr(0, sign));
        int last = sign == std::string::npos ? first : ServicePortNumber(item.substr(sign + 1));
        // Spans pushed before the bad item stay in the vector.
        if (first < 0 || last < 0) {
            return false;
        }
        spans->push_back({std::min(first, last), std::max(first, last)});
    }
    return true;
}

int PortTextCompare(const char *tested, const char *used, KEST_SERVICE_CONF_PORT **conflicts)
{
    std::vector<PortSpan> mine, theirs;
    if (!PortSpans(tested, ':', &mine) || !PortSpans(used, '-', &theirs)) {
        return -1;
    }
    int found = 0;
    for (const PortSpan &a : mine) {
        for (const PortSpan &b : theirs) {
            KEST_SERVICE_CONF_PORT piece = {};
            piece.kind = KEST_SERVICE_PORT_SRC;
            piece.protocol = KEST_SERVICE_PROTO_TCP | KEST_SERVICE_PROTO_UDP;
            piece.begin = std::max(a.first, b.first);
            piece.end = std::min(a.last, b.last);
            // 80:90 against 85-100 gives 85 to 90 and is kept; against 95 it gives begin 95 and
            // end 90, so the two do not meet.
            if (piece.begin > piece.end) {
                continue;
            }
            piece.is_range = piece.begin != piece.end ? 1 : 0;
            // A single port carries end 0, the same form KESTServiceConfPortsGet gives it.
            if (!piece.is_range) {
                piece.end = 0;
            }
            // On failure the nodes already put in *conflicts stay there for the caller to free.
            if (KESTServiceComposePortInfo(&piece, conflicts) < 0) {
                return -1;
            }
            ++found;
        }
    }
    return found;
}

}  // namespace kest::services
