/*
 * Gives the row count that bounds the index of the protocol getters.
 */
#include "kest_service_conf.h"
#include "service_protocol_table.h"

int KESTServiceProtocolCount(void)
{
    return kest::services::kServiceProtocolCount;
}
