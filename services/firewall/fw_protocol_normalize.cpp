/*
 * Keeps values from TCP through BOTH and turns others into 0.
 */
#include "kest_firewall.h"

int KESTFWProtocolNormalize(int protocol)
{
    return protocol >= KEST_FW_PROTO_TCP && protocol <= KEST_FW_PROTO_BOTH ? protocol : 0;
}
