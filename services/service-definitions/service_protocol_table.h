#ifndef KEST_SERVICES_SERVICE_PROTOCOL_TABLE_H
#define KEST_SERVICES_SERVICE_PROTOCOL_TABLE_H

// The protocols a port list can name, in the order their texts are written.

namespace kest::services {

struct ServiceProtocol {
    int bit;
    const char *name;
};

inline constexpr ServiceProtocol kServiceProtocols[] = {{0x1, "tcp"}, {0x2, "udp"}};
inline constexpr int kServiceProtocolCount = 2;

}  // namespace kest::services

#endif
