/*
 * Forks, runs the body in the child and carries its text back to the parent through a pipe.
 */
#include "support/harness/child_run.h"

#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kest::test {

std::string RunInChild(const std::function<std::string()> &body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork");
    }
    if (child == 0) {
        close(fds[0]);
        std::string text = body();
        size_t done = 0;
        while (done < text.size()) {
            ssize_t put = write(fds[1], text.data() + done, text.size() - done);
            if (put <= 0) {
                _exit(1);
            }
            done += static_cast<size_t>(put);
        }
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(0);
    }
    // While the parent held its own write end, read would never report the end of the data.
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child with more text than the pipe holds would otherwise
    // block forever.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the child did not end normally");
    }
    return text;
}

}  // namespace kest::test
