/*
 * Tells whether a TCP connection to a host can be made, by making one. The addresses from
 * getaddrinfo are tried in turn, and those from NetBIOS follow when none of them answered and
 * NetbiosAsksAbout accepts the name. The first connection ends the search with 1, and its socket
 * goes to Connected, which closes it.
 */
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include "kest_net_probe.h"
#include "netbios_lookup.h"
#include "qlib_log.h"
#include "tcp_connect.h"

namespace {

// Takes over the socket. The result of send is ignored, since the connection alone is the answer,
// and MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE.
int Connected(int sock)
{
    const char zero = 0;
    send(sock, &zero, 1, MSG_NOSIGNAL);
    close(sock);
    return 1;
}

}  // namespace

int QLIBNetIsConnected(const char *szHost, int port, int timeoutSeconds)
{
    if (szHost == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameter, szHost is NULL");
        return 0;
    }
    using kest::services::TcpConnectWithin;
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(szHost, std::to_string(port).c_str(), &hints, &found) == 0) {
        for (addrinfo *ai = found; ai != nullptr; ai = ai->ai_next) {
            // Each attempt is given the full timeout, so a host with several addresses can take
            // several times as long.
            int sock = TcpConnectWithin(ai->ai_addr, ai->ai_addrlen, timeoutSeconds);
            if (sock >= 0) {
                freeaddrinfo(found);
                return Connected(sock);
            }
        }
        freeaddrinfo(found);
    }
    if (!kest::services::NetbiosAsksAbout(szHost)) {
        return 0;
    }
    for (const std::string &address : kest::services::NetbiosLookup(szHost)) {
        sockaddr_in peer;
        memset(&peer, 0, sizeof peer);
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
        int sock =
            TcpConnectWithin(reinterpret_cast<sockaddr *>(&peer), sizeof peer, timeoutSeconds);
        if (sock >= 0) {
            return Connected(sock);
        }
    }
    return 0;
}
