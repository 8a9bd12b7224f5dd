#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "index_switches.h"
#include "kest_share_index.h"
#include "qlib_err.h"

namespace {

// The daemon reads the request as the appliance lays it out.
constexpr size_t kNameField = 493;
static_assert(4 + kNameField + 3 == KEST_FINDEX_REQUEST_SIZE, "value, name, padding");
static_assert(KEST_FINDEX_NAME_CHARS + 1 == kNameField, "the name keeps its NUL");

constexpr char kSocket[] = KEST_FINDEX_SOCKET;
static_assert(sizeof kSocket - 1 == 19, "the address holds the path without its NUL");

void Request(const char *name, int value, unsigned char (&request)[KEST_FINDEX_REQUEST_SIZE])
{
    memset(request, 0, sizeof request);
    uint32_t word = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) {
        request[i] = static_cast<unsigned char>(word >> (8 * i));
    }
    if (name != nullptr) {
        memcpy(request + 4, name, strnlen(name, KEST_FINDEX_NAME_CHARS));
    }
}

bool SendAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, unsigned char *data, size_t size)
{
    while (size > 0) {
        ssize_t got = recv(fd, data, size, 0);
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

int Exchange(int fd, const char *name, int value)
{
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, kSocket, sizeof kSocket - 1);
    socklen_t length =
        static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + sizeof kSocket - 1);
    if (connect(fd, reinterpret_cast<const struct sockaddr *>(&address), length) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    unsigned char request[KEST_FINDEX_REQUEST_SIZE];
    Request(name, value, request);
    if (!SendAll(fd, request, sizeof request)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    unsigned char reply[4];
    if (!ReceiveAll(fd, reply, sizeof reply)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    uint32_t answer =
        reply[0] | reply[1] << 8 | reply[2] << 16 | static_cast<uint32_t>(reply[3]) << 24;
    return static_cast<int32_t>(answer) < 0 ? -1 : 0;
}

}  // namespace

int KESTFIndexNotify(const char *szShareName, int value)
{
    if (!kest::shares::index::FileIndexSupported()) {
        QLIB_ERR_SET(QLIB_ERR_INDEX_DAEMON_DOWN);
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int rc = Exchange(fd, szShareName, value);
    close(fd);
    return rc;
}
