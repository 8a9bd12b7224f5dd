/*
 * Holds the helpers that the domain functions share: checks on domain texts, upper-casing,
 * splitting of lists and lines, reading and replacing whole files, and starting detached work. The
 * text checks build on one another: ControlFree is the base, TextSafe adds the brackets, and
 * JoinTextsSafe and NameSafeInPath apply TextSafe to a join record and to a name used in a path.
 * The clock and the pause are global pointers, so replacing one changes it for the whole process.
 */
#include "domain_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "wini.h"
#include "qlib_unicode.h"

namespace kest::services::domain {

namespace {

void SleepSeconds(unsigned seconds)
{
    // A signal ends sleep early and it returns the seconds left: 10 seconds interrupted after 4 go
    // on with 6.
    while (seconds > 0) {
        seconds = sleep(seconds);
    }
}

}  // namespace

time_t (*domainClock)(time_t *) = time;
void (*domainPause)(unsigned seconds) = SleepSeconds;

bool ControlFree(const std::string &text)
{
    // The unsigned type matters: UTF-8 bytes from 0x80 up would be negative in a signed char and
    // fail the test against 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool TextSafe(const std::string &text)
{
    return ControlFree(text) && text.find_first_of("[]") == std::string::npos;
}

bool JoinTextsSafe(const WINI_JOIN_INFO &info)
{
    // The fixed arrays may be full without a terminator, so strnlen bounds the read.
    auto field = [](const char *text, size_t size) { return std::string(text, strnlen(text, size)); };
    bool safe = (info.szDomain == nullptr || TextSafe(info.szDomain)) &&
                TextSafe(field(info.szRealm, sizeof info.szRealm)) &&
                TextSafe(field(info.szWorkgroup, sizeof info.szWorkgroup)) &&
                TextSafe(field(info.szDCList, sizeof info.szDCList));
    if (!safe) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d refused a domain name, realm, workgroup or DC holding a control "
                          "character or a bracket");
    }
    return safe;
}

bool NameSafeInPath(const std::string &name)
{
    return !name.empty() && TextSafe(name) && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool Upper(const std::string &text, std::string *upper)
{
    // The first call, without a buffer, only asks for the length. For "corp" that is 4, so the
    // buffer gets 5 bytes and the terminator is cut off again at the end.
    int length = QLIBCUnicodeUTF8StrUpper(text.c_str(), nullptr, 0);
    if (length < 0) {
        return false;
    }
    std::string out(static_cast<size_t>(length) + 1, '\0');
    if (QLIBCUnicodeUTF8StrUpper(text.c_str(), out.data(), length + 1) != length) {
        return false;
    }
    out.resize(static_cast<size_t>(length));
    *upper = out;
    return true;
}

bool TrustSupported()
{
    if (QLIBCConfIsSupported("supporttrustdomain") != 1) {
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return false;
    }
    return true;
}

bool TrustInfoAvailable()
{
    if (WINIIsSecurityAds() != 1) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return false;
    }
    if (!QLIBCFileExist(kTrustDomainInfo)) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d trust domain info miss");
        return false;
    }
    return true;
}

bool RunDetached(const std::function<void()> &work)
{
    kest::core::ChildStatusGuard guard;
    pid_t child = fork();
    if (child == 0) {
        // The middle process ends at once, so the work is nobody's child
        // and leaves no zombie behind.
        if (fork() == 0) {
            kest::core::PrepareChild(true);
            work();
            // The child must not return into the caller's code; _exit also skips the exit handlers
            // and stdio buffers inherited from the parent.
            _exit(0);
        }
        _exit(0);
    }
    if (child < 0) {
        return false;
    }
    int status = 0;
    return kest::core::WaitChild(child, &status) == 0;
}

std::vector<std::string> Fields(const std::string &text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // "a,,b" gives "a" at 0, nothing at 2 and "b" at 3; start then becomes 5, past the size of 4,
    // and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            fields.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return fields;
}

std::string WithoutPort(const std::string &entry)
{
    return entry.substr(0, entry.find(':'));
}

bool WriteWholeFile(const char *path, const std::string &content, unsigned mode)
{
    // The temporary file is in the same directory because rename replaces a file in one step only
    // within one file system.
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A short write counts as a failure, and the data is synced before the rename so that the new
    // name cannot appear ahead of its content.
    bool written = fchmod(fd, mode) == 0 &&
                   write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                   fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadText(const char *path, std::string *text)
{
    FILE *file = fopen(path, "re");
    if (file == nullptr) {
        return false;
    }
    text->clear();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text->append(buffer, n);
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    bool read = !ferror(file);
    fclose(file);
    return read;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, unlike in Fields: "a\n\nb\n" gives "a", "" and "b", with no extra line
    // after the last line end.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string WithoutLineEnd(std::string line)
{
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

}  // namespace kest::services::domain
