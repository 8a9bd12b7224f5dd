/*
 * Prepares the event text file, switches USERNAME for a scope, and plays the receiving end of the
 * syslog socket. The listener has to exist before the code under test connects, since its
 * constructor creates the socket path. Connections then wait in the kernel until Records() drains
 * them into a list that grows over the object's life, and Lines() goes through Records(), so it
 * drains them as well.
 */
#include "support/appliance/event_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "full_io.h"
#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kSocketPath = "/var/run/syslog";
constexpr size_t kRecordSize = 1024;

}  // namespace

std::string EventTextsPath(const std::string &language)
{
    return "/usr/kest/kestsdk/texts/" + language + "/events";
}

// Sections come out sorted by name, because EventSections is a map; the pairs within one keep
// their given order.
void WriteEventTexts(const EventSections &sections, const std::string &language)
{
    std::string content;
    for (const auto &[name, pairs] : sections) {
        content += "[" + name + "]\n";
        for (const auto &[key, value] : pairs) {
            content += key + "=\"" + value + "\"\n";
        }
    }
    WriteFile(EventTextsPath(language), content);
}

UserNameEnv::UserNameEnv(const char *name)
{
    const char *old = getenv("USERNAME");
    had_ = old != nullptr;
    // Copied, because the setenv() or unsetenv() below may invalidate the pointer from getenv().
    // had_ tells an unset variable from an empty one when the destructor restores it.
    saved_ = had_ ? old : "";
    if (name != nullptr) {
        setenv("USERNAME", name, 1);
    } else {
        unsetenv("USERNAME");
    }
}

UserNameEnv::~UserNameEnv()
{
    if (had_) {
        setenv("USERNAME", saved_.c_str(), 1);
    } else {
        unsetenv("USERNAME");
    }
}

SyslogStreamListener::SyslogStreamListener()
{
    if (!InSandbox()) {
        throw std::runtime_error("the syslog listener runs inside the sandbox only");
    }
    mkdir("/var", 0755);
    mkdir("/var/run", 0755);
    // bind() fails on a path that already exists, such as a socket left by an earlier listener.
    unlink(kSocketPath);
    // Non-blocking, so that accept4() in Records() fails once the queue is empty instead of
    // waiting for another sender.
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, kSocketPath, sizeof addr.sun_path - 1);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(fd_, 128) != 0) {
        throw std::runtime_error(std::string("syslog listener: ") + strerror(errno));
    }
}

SyslogStreamListener::~SyslogStreamListener()
{
    close(fd_);
    unlink(kSocketPath);
}

const std::vector<std::string> &SyslogStreamListener::Records()
{
    // A sender's connection waits in the backlog with its bytes and its end
    // already there, so taking what is queued misses nothing sent before.
    for (;;) {
        // On Linux the accepted socket does not inherit the non-blocking mode, so reading it waits
        // for the sender to close.
        int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Everything the peer wrote until it closed.
        std::string data;
        kest::base::ReadAll(peer, &data);
        close(peer);
        // 2500 bytes become records of 1024, 1024 and 452. Cutting starts anew for each
        // connection, so a short tail never joins the next sender's bytes.
        for (size_t at = 0; at < data.size(); at += kRecordSize) {
            records_.push_back(data.substr(at, kRecordSize));
        }
    }
    return records_;
}

std::vector<std::string> SyslogStreamListener::Lines()
{
    std::vector<std::string> lines;
    for (const std::string &record : Records()) {
        // Without a NUL, find() returns npos and the whole record is kept.
        lines.push_back(record.substr(0, record.find('\0')));
    }
    return lines;
}

}  // namespace kest::test
