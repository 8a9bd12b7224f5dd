#ifndef KEST_SERVICES_PORT_TEXT_COMPARE_H
#define KEST_SERVICES_PORT_TEXT_COMPARE_H

// Comparing two port texts: items by commas, each a port or two ports joined
// by the text's range sign.

#include <vector>

#include "kest_service_conf.h"

namespace kest::services {

struct PortSpan {
    int first;
    int last;  // the same as first for a single port
};

// The items of the text, each range smallest first; false
// (QLIB_ERR_BAD_PARAMETER) for an item that is not a port or a range of ports.
// Empty items are passed over.
bool PortSpans(const char *text, char rangeSign, std::vector<PortSpan> *spans);

// Puts every overlap of an item of `tested` (ranges with ":") with an item
// of `used` (ranges with "-") at the head of *conflicts. The number found, or
// -1.
int PortTextCompare(const char *tested, const char *used, KEST_SERVICE_CONF_PORT **conflicts);

}  // namespace kest::services

#endif
