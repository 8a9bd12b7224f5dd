#ifndef KEST_TESTS_PTY_PORT_H
#define KEST_TESTS_PTY_PORT_H

// A serial port of the appliance played by a pseudo-terminal of the
// sandbox's own devpts: the port's path is a link to the terminal's slave
// end, and the test reads at the master end what was written to the port.
// Inside the sandbox only.

#include <string>
#include <termios.h>

namespace kest::test {

class PtyPort {
public:
    explicit PtyPort(const std::string &path = "/dev/ttyS1");
    ~PtyPort();  // closes both ends and removes the link
    PtyPort(const PtyPort &) = delete;
    PtyPort &operator=(const PtyPort &) = delete;

    // Every byte written to the port since the last call, oldest first.
    std::string Take();
    // The port's settings as a program that opens it sees them, and
    // changing them as one would.
    struct termios Settings() const;
    void SetSettings(const struct termios &settings);

private:
    std::string path_;
    int master_ = -1;
    int slave_ = -1;  // held open, so the terminal never hangs up
};

}  // namespace kest::test

#endif
