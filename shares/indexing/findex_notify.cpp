#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "file_trust.h"
#include "index_switches.h"
#include "kest_share_index.h"
#include "qlib_err.h"

namespace {

// The daemon reads the request as the appliance lays it out.
constexpr size_t kNameField = 493;
static_assert(4 + kNameField + 3 == KEST_FINDEX_REQUEST_SIZE, "value, name, padding");
static_assert(KEST_FINDEX_NAME_CHARS + 1 == kNameField, "the name keeps its NUL");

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
    // Anyone can listen at a name in /tmp: only root's own daemon is told.
    int fd = kest::core::ConnectShared(KEST_FINDEX_SOCKET);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int rc = Exchange(fd, szShareName, value);
    close(fd);
    return rc;
}
