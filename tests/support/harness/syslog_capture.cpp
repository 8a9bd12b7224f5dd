/*
 * Reads the sandbox's syslog file back as parsed records. A query first sends a marker datagram to
 * /dev/log and polls the file until the marker shows up, then parses the file from its start and
 * filters the result. AnyLike alone does neither: it searches records its caller already holds.
 */
#include "support/harness/syslog_capture.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kest::test {

namespace {

constexpr const char *kSyslogFile = "/.sandbox/syslog";
constexpr const char *kFlushIdent = "kest-syslog-flush";

// Records from one sender arrive in order, so once our own marker is in the
// file, everything logged before this call is there too.
void Flush()
{
    static int serial = 0;
    // The pid and a growing serial tell this marker from those of earlier flushes, so an old one
    // still in the file cannot end the wait.
    std::string marker =
        std::string(kFlushIdent) + ": " + std::to_string(getpid()) + "." + std::to_string(++serial);
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        throw std::runtime_error("syslog flush: socket");
    }
    sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, "/dev/log", sizeof addr.sun_path - 1);
    // 15 is facility 1 and priority 7, by the same split SyslogRecords() makes.
    std::string datagram = "<15>" + marker;
    ssize_t sent = sendto(sock, datagram.data(), datagram.size(), 0,
                          reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    close(sock);
    if (sent < 0) {
        throw std::runtime_error("syslog flush: nothing listens on /dev/log");
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Opened anew on each round, so that the search starts at the first line and sees what was
        // added since.
        std::ifstream in(kSyslogFile);
        for (std::string line; std::getline(in, line);) {
            if (line.find(marker) != std::string::npos) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    throw std::runtime_error("syslog flush: the catcher did not answer");
}

// Turns backslash-n into a newline and a backslash before another character into that character; a
// lone backslash at the end stays.
std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<SyslogRecord> SyslogRecords()
{
    Flush();
    std::vector<SyslogRecord> records;
    std::ifstream in(kSyslogFile);
    for (std::string line; std::getline(in, line);) {
        size_t close = line.find('>');
        if (line.empty() || line[0] != '<' || close == std::string::npos) {
            continue;
        }
        int pri = std::atoi(line.substr(1, close - 1).c_str());
        std::string rest = line.substr(close + 1);
        SyslogRecord record;
        // The low three bits are the priority and the rest the facility: 27 gives facility 3,
        // priority 3.
        record.facility = pri >> 3;
        record.priority = pri & 7;
        // "prog[42]: text" gives the ident "prog" and the text "text". Without ": " the ident
        // stays empty and the whole rest is the text.
        size_t colon = rest.find(": ");
        if (colon != std::string::npos) {
            record.ident = rest.substr(0, colon);
            size_t bracket = record.ident.find('[');
            if (bracket != std::string::npos) {
                record.ident.resize(bracket);
            }
            rest = rest.substr(colon + 2);
        }
        if (record.ident == kFlushIdent) {
            // Markers of this and earlier flushes are left out, so callers do not see them.
            continue;
        }
        record.text = Unescape(rest);
        records.push_back(record);
    }
    return records;
}

std::vector<std::string> SyslogTexts(int priority)
{
    std::vector<std::string> texts;
    for (const SyslogRecord &record : SyslogRecords()) {
        if (priority < 0 || record.priority == priority) {
            texts.push_back(record.text);
        }
    }
    return texts;
}

bool SyslogHas(int priority, const std::string &text)
{
    for (const SyslogRecord &record : SyslogRecords()) {
        if (record.priority == priority && record.text == text) {
            return true;
        }
    }
    return false;
}

namespace {

// The expression a text matches when it reads as pattern.
std::regex LikeExpression(const std::string &pattern)
{
    static const std::string kSpecial = R"(\^$.|?*+()[]{})";
    std::string expression;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "%d") == 0) {
            expression += "-?[0-9]+";
            ++i;
            continue;
        }
        if (pattern.compare(i, 2, "%s") == 0) {
            // Not ".*": a dot does not match a newline, which an unescaped text may hold.
            expression += "[\\s\\S]*";
            ++i;
            continue;
        }
        if (kSpecial.find(pattern[i]) != std::string::npos) {
            expression += '\\';
        }
        expression += pattern[i];
    }
    return std::regex(expression);
}

}  // namespace

bool AnyLike(const std::vector<SyslogRecord> &records, int priority, const std::string &text)
{
    std::regex expression = LikeExpression(text);
    for (const SyslogRecord &record : records) {
        // The whole text has to match, its trailing newline included, not just a part of it.
        if (record.priority == priority && std::regex_match(record.text, expression)) {
            return true;
        }
    }
    return false;
}

bool SyslogLike(int priority, const std::string &text)
{
    return AnyLike(SyslogRecords(), priority, text);
}

}  // namespace kest::test
