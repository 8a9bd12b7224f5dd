/*
 * Connects on a non-blocking socket, so that poll and not the kernel's own connect timeout bounds
 * the wait. The caller owns the returned socket, which is still non-blocking.
 */
#include "tcp_connect.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kest::services {

int TcpConnectWithin(const sockaddr *address, socklen_t length, int timeoutSeconds)
{
    int sock = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) {
        return -1;
    }
    if (connect(sock, address, length) == 0) {
        return sock;
    }
    if (errno == EINPROGRESS) {
        pollfd wait = {sock, POLLIN | POLLOUT, 0};
        // 3 seconds become 3000 ms; zero or less makes poll return at once.
        int timeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0;
        int error = -1;
        socklen_t errorLength = sizeof error;
        // A refused connection wakes poll as well, so only a pending socket error of 0 proves
        // success.
        if (poll(&wait, 1, timeoutMs) == 1 && (wait.revents & (POLLIN | POLLOUT)) != 0 &&
            getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 && error == 0) {
            return sock;
        }
    }
    close(sock);
    return -1;
}

}  // namespace kest::services
