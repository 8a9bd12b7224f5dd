/*
 * Writes one event to the syslog socket as a record of time, host, category and message.
 * KESTLogSyslogSend fills stack buffers, joins the current user's name and the text on the heap,
 * then connects and hands the record to KESTLogSyslogSocketWrite. The record holds bare pointers
 * into those buffers, so they must outlive the write. A connection is opened for the one record
 * and ends with the call.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kest_log.h"
#include "kest_user.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace {

const char *CategoryName(int category)
{
    static const char *const kNames[] = {"System", "System",  "Connection",   "CurrentConnection",
                                         "Backup", "UsbCopy", "NetworkBackup"};
    // Categories count from 1, so 3 gives kNames[2], "Connection". Any other number gives an empty
    // text and not null, because the socket writer rejects a record with a null category.
    return category >= 1 && category <= 7 ? kNames[category - 1] : "";
}

int SeverityOf(int level)
{
    switch (level) {
    case KEST_LOG_LEVEL_INFO:
        return LOG_INFO;
    case KEST_LOG_LEVEL_WARN:
        return LOG_WARNING;
    case KEST_LOG_LEVEL_ERR:
        return LOG_ERR;
    default:
        return -1;
    }
}

// A connected stream socket that is shut down and closed with the record.
class SyslogConnection {
public:
    SyslogConnection() : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~SyslogConnection()
    {
        // The shutdown has to come here: fd_ is destroyed after this body has run, and the
        // descriptor is closed with it.
        if (fd_.Valid()) {
            shutdown(fd_.Get(), SHUT_RDWR);
        }
    }
    SyslogConnection(const SyslogConnection &) = delete;
    SyslogConnection &operator=(const SyslogConnection &) = delete;

    int Fd() const { return fd_.Get(); }
    int Connect() const
    {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", KEST_LOG_SYSLOG_SOCKET);
        return connect(fd_.Get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    }

private:
    kest::base::UniqueFd fd_;
};

}  // namespace

int KESTLogSyslogSend(int category, int level, const char *szText)
{
    if (szText == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char timeText[KEST_LOG_LINE_SIZE] = {};
    char host[KEST_LOG_LINE_SIZE] = {};
    char categoryText[KEST_LOG_LINE_SIZE] = {};
    time_t now = time(nullptr);
    struct tm local;
    // If the conversion fails, the zeroed buffer stays an empty string, and the record still has a
    // non-null time.
    if (localtime_r(&now, &local) != nullptr) {
        strftime(timeText, sizeof timeText, "%Y-%m-%dT%H:%M:%S", &local);
    }
    // One byte is held back so that a name filling the space still ends in NUL.
    if (gethostname(host, sizeof host - 1) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get host name.");
        return -1;
    }
    snprintf(categoryText, sizeof categoryText, "%s", CategoryName(category));
    const char *user = KESTUserCurrentNameGet();
    // The 3 covers the colon, the tab and the final NUL: for "bob" and "hi" the size is 3 + 2 + 3
    // = 8 bytes.
    size_t cbMessage = strlen(user) + strlen(szText) + 3;
    std::unique_ptr<char, decltype(&free)> message(static_cast<char *>(malloc(cbMessage)), free);
    if (message == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to allocate the message of %zu bytes", cbMessage);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    snprintf(message.get(), cbMessage, "%s:\t%s", user, szText);

    KEST_LOG_RECORD record = {1, SeverityOf(level), timeText, host, categoryText, message.get()};
    SyslogConnection connection;
    if (connection.Fd() < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to create socket: %s", strerror(errno));
        return -1;
    }
    if (connection.Connect() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Error connecting to target server: %s", strerror(errno));
        return -1;
    }
    if (KESTLogSyslogSocketWrite(connection.Fd(), &record) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to write socket");
        return -1;
    }
    return 0;
}
