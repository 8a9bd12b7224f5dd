/*
 * Plays a serial port with a pseudo-terminal: the constructor opens both ends and links the port's
 * path to the slave. A program writes through that link, and Take reads the bytes at the master
 * until its own mark turns up. The settings are read and changed on the slave, the end the program
 * opens.
 */
#include "support/devices/pty_port.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

// Written at the slave end after what the port received: the terminal keeps
// the order, so everything before it has arrived once it has. No line end:
// the output processing a program leaves on passes it unchanged.
constexpr const char kMark[] = "<<take>>";

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::to_string(errno));
}

}  // namespace

PtyPort::PtyPort(const std::string &path) : path_(path)
{
    if (!InSandbox()) {
        throw std::runtime_error("a pseudo-terminal port only inside the sandbox");
    }
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process, and
    // O_CLOEXEC keeps the descriptor out of programs it starts.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        Fail("posix_openpt");
    }
    const char *name = ptsname(master_);
    if (name == nullptr) {
        Fail("ptsname");
    }
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        Fail(std::string("open ") + name);
    }
    // symlink fails when the path exists, so an earlier entry is removed first; the result is
    // ignored because there may be none.
    unlink(path_.c_str());
    if (symlink(name, path_.c_str()) != 0) {
        Fail("symlink " + path_);
    }
}

PtyPort::~PtyPort()
{
    unlink(path_.c_str());
    close(slave_);
    close(master_);
}

std::string PtyPort::Take()
{
    const std::string mark = kMark;
    if (write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) {
        Fail("write the mark");
    }
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The size is tested first because compare would throw on a start position past the end. The
    // mark can arrive split over several reads, hence the check on the whole text gathered so far.
    while (received.size() < mark.size() ||
           received.compare(received.size() - mark.size(), mark.size(), mark) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the mark did not come through " + path_);
        }
        pollfd ready = {master_, POLLIN, 0};
        // The short wait brings the loop back to the deadline check even when nothing arrives.
        if (poll(&ready, 1, 100) > 0) {
            char block[256];
            ssize_t got = read(master_, block, sizeof block);
            if (got < 0 && errno != EINTR && errno != EAGAIN) {
                Fail("read the master");
            }
            if (got > 0) {
                received.append(block, static_cast<size_t>(got));
            }
        }
    }
    // Only the mark is cut off: "ab<<take>>" returns "ab", and a port with nothing written returns
    // an empty string.
    return received.substr(0, received.size() - mark.size());
}

struct termios PtyPort::Settings() const
{
    struct termios settings;
    if (tcgetattr(slave_, &settings) != 0) {
        Fail("tcgetattr " + path_);
    }
    return settings;
}

void PtyPort::SetSettings(const struct termios &settings)
{
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
        Fail("tcsetattr " + path_);
    }
}

}  // namespace kest::test
