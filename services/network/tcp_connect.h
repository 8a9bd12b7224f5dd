#ifndef KEST_SERVICES_TCP_CONNECT_H
#define KEST_SERVICES_TCP_CONNECT_H

#include <sys/socket.h>

namespace kest::services {

// A TCP connection to the address opened within timeoutSeconds: the
// connected socket, or -1.
int TcpConnectWithin(const sockaddr *address, socklen_t length, int timeoutSeconds);

}  // namespace kest::services

#endif
