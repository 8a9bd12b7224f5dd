#ifndef KEST_TESTS_LOOPBACK_SOCKET_H
#define KEST_TESTS_LOOPBACK_SOCKET_H

// Real sockets on the sandbox's loopback, for the code that asks which ports
// are in use or connects to them.

#include <netinet/in.h>

namespace kest::test {

// Closes the descriptor it holds.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

sockaddr_in Loopback(int port);
// The local port the socket is bound to.
int PortOf(int fd);
// A socket of `type` bound to the port (0: any) of 127.0.0.1, or of ::1 for
// family AF_INET6; stream sockets listen with the backlog.
int Bound(int type, int port, int backlog = 8, int family = AF_INET);
// A TCP socket connected to the port of 127.0.0.1.
int ConnectTo(int port);

}  // namespace kest::test

#endif
