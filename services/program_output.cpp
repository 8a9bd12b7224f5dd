/*
 * Runs a program with fork and execv and appends its standard output, line by line, to the
 * caller's vector. The pipe is read to its end before waitpid, because a child blocked on a full
 * pipe would never exit.
 */
#include "program_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qlib_lock.h"

namespace kest::services {

bool ProgramOutput(const std::vector<std::string> &argv, std::vector<std::string> *lines, int *status)
{
    if (status != nullptr) {
        *status = -1;
    }
    if (argv.empty()) {
        errno = EINVAL;
        return false;
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of the program; the copy that dup2 makes as standard
    // output does not have the flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        QLIBIFileLockCloseAll();
        execv(args[0], args.data());
        // _exit leaves out the exit handlers and the stdio buffers copied from the parent, which
        // exit would flush a second time.
        _exit(127);
    }
    // Saved now because the close calls may overwrite the errno of a failed fork.
    int error = errno;
    // While the parent holds a write end, getline never sees the end of the output.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        errno = error;
        return false;
    }
    if (FILE *reader = fdopen(out[0], "r")) {
        char *line = nullptr;
        size_t size = 0;
        while (getline(&line, &size, reader) >= 0) {
            lines->emplace_back(line);
        }
        free(line);
        fclose(reader);
    } else {
        close(out[0]);
    }
    int waited = 0;
    while (waitpid(pid, &waited, 0) < 0) {
        if (errno != EINTR) {
            return true;
        }
    }
    if (status != nullptr) {
        *status = waited;
    }
    return true;
}

}  // namespace kest::services
