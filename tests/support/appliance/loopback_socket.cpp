/*
 * Opens real sockets on the loopback addresses for tests and reports a failed bind, listen or
 * connect as a gtest failure instead of throwing. Bound and ConnectTo hand back a raw descriptor
 * that the caller must close, for instance by giving it to a Socket. A test that binds port 0
 * learns the port the kernel chose from PortOf.
 */
#include "support/appliance/loopback_socket.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kest::test {

Socket::~Socket()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int PortOf(int fd)
{
    sockaddr_storage address;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    // sin_port and sin6_port lie at the same offset, so the IPv4 view also reads the port of an
    // AF_INET6 socket.
    return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

int Bound(int type, int port, int backlog, int family)
{
    int fd = socket(family, type | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Has to come before bind; it lets a port be bound again while old connections on it are still
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int result;
    if (family == AF_INET6) {
        sockaddr_in6 address;
        memset(&address, 0, sizeof address);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        result = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        sockaddr_in address = Loopback(port);
        result = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    EXPECT_EQ(result, 0) << "bind " << port;
    if (type == SOCK_STREAM) {
        EXPECT_EQ(listen(fd, backlog), 0);
    }
    return fd;
}

int ConnectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    return fd;
}

}  // namespace kest::test
