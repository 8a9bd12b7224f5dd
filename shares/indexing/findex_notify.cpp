#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "file_trust.h"
#include "index_switches.h"
#include "kest_share_index.h"
#include "qlib_err.h"
#include "unique_fd.h"
#include "wait_bound.h"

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

// Sends or receives the whole buffer, waiting within the bound of the whole
// exchange: the socket is non-blocking and every wait is a poll.
bool Transfer(int fd, unsigned char *data, size_t size, bool sending, kest::core::WaitBound &bound)
{
    while (size > 0) {
        ssize_t done = sending ? send(fd, data, size, MSG_NOSIGNAL) : recv(fd, data, size, 0);
        if (done < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!kest::core::PollWithin(fd, sending ? POLLOUT : POLLIN, bound)) {
                return false;
            }
            continue;
        }
        if (done <= 0) {
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

int Exchange(int fd, const char *name, int value, kest::core::WaitBound &bound)
{
    unsigned char request[KEST_FINDEX_REQUEST_SIZE];
    Request(name, value, request);
    if (!Transfer(fd, request, sizeof request, true, bound)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    unsigned char reply[4];
    if (!Transfer(fd, reply, sizeof reply, false, bound)) {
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
    // Anyone can lay a socket at a name in /tmp or listen there: only root's
    // own daemon is told, and it is waited for a bounded time.
    kest::core::WaitBound bound(KEST_FINDEX_WAIT_SECONDS);
    kest::base::UniqueFd fd(kest::core::ConnectShared(KEST_FINDEX_SOCKET, bound));
    if (!fd.Valid()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    return Exchange(fd.Get(), szShareName, value, bound);
}
