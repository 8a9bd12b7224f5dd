#ifndef KEST_TESTS_EVENT_LOG_H
#define KEST_TESTS_EVENT_LOG_H

// The appliance around the event log: the per-language text file, the acting
// user of the records, and a syslog daemon's stream socket that keeps every
// record exactly as it arrived. Inside the sandbox only.

#include <map>
#include <string>
#include <vector>

namespace kest::test {

// /usr/kest/kestsdk/texts/<language>/events with these sections, each a list
// of key=value lines in order.
using EventSections = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
void WriteEventTexts(const EventSections &sections, const std::string &language = "enu");
std::string EventTextsPath(const std::string &language = "enu");

// USERNAME set (or, for null, unset) while the object lives.
class UserNameEnv {
public:
    explicit UserNameEnv(const char *name);
    ~UserNameEnv();
    UserNameEnv(const UserNameEnv &) = delete;
    UserNameEnv &operator=(const UserNameEnv &) = delete;

private:
    bool had_;
    std::string saved_;
};

// A listener on the Unix stream socket /var/run/syslog while the object
// lives. Senders connect, write and close without waiting for it, as they
// would with the daemon; Records() takes every connection queued so far.
class SyslogStreamListener {
public:
    SyslogStreamListener();
    ~SyslogStreamListener();
    SyslogStreamListener(const SyslogStreamListener &) = delete;
    SyslogStreamListener &operator=(const SyslogStreamListener &) = delete;

    // Every record received, oldest first: the bytes of each connection cut
    // into 1024-byte records (a shorter tail is one record of its own).
    const std::vector<std::string> &Records();
    // The text of each record, up to its first NUL.
    std::vector<std::string> Lines();

private:
    int fd_;
    std::vector<std::string> records_;
};

}  // namespace kest::test

#endif
