/*
 * Puts a named pipe in the progress file's place and turns the bytes drained from it into checked
 * records. The object must exist before the writers start, since whatever file lay at the path is
 * unlinked unread. A drain should follow a finished write: half a record throws.
 */
#include "support/updater/progress_capture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {
constexpr const char *kProgressFile = "/tmp/update.progress";
}  // namespace

ProgressCapture::ProgressCapture()
{
    if (!InSandbox()) {
        throw std::runtime_error("the progress file is replaced only inside kest-sandbox");
    }
    unlink(kProgressFile);
    // Open for reading and writing, the pipe keeps what is written even
    // between the writers' opens.
    if (mkfifo(kProgressFile, 0644) != 0 ||
        (fd_ = open(kProgressFile, O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
        throw std::runtime_error(std::string("progress FIFO: ") + strerror(errno));
    }
}

ProgressCapture::~ProgressCapture()
{
    close(fd_);
    unlink(kProgressFile);
}

std::vector<std::string> ProgressCapture::Lines()
{
    std::string written;
    char chunk[4096];
    // The descriptor is non-blocking, so an empty pipe ends the loop with -1; a blocking read
    // would hang, as our own write end rules out end of file.
    for (ssize_t got; (got = read(fd_, chunk, sizeof chunk)) > 0;) {
        written.append(chunk, static_cast<size_t>(got));
    }
    // Every line ends in six blanks and holds no other.
    static const std::regex kLine("([A-Z]:-?[0-9]+):      ");
    std::vector<std::string> lines;
    size_t consumed = 0;
    for (std::sregex_iterator it(written.begin(), written.end(), kLine), end; it != end; ++it) {
        // The regex search skips what doesn't match, so a gap shows only here: after "P:60:" and
        // six blanks the next match must start at 11.
        if (static_cast<size_t>(it->position(0)) != consumed) {
            throw std::runtime_error("not a progress line: " + written.substr(consumed));
        }
        lines.push_back((*it)[1]);
        consumed += static_cast<size_t>(it->length(0));
    }
    if (consumed != written.size()) {
        throw std::runtime_error("not a progress line: " + written.substr(consumed));
    }
    return lines;
}

}  // namespace kest::test
