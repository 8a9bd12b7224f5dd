#include "netbios_lookup.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kest_net_probe.h"
#include "qlib_lock.h"

namespace kest::services {

namespace {

// The tool's standard output, line by line; nothing when it cannot be run.
std::vector<std::string> OutputLines(const char *host)
{
    std::vector<std::string> lines;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return lines;
    }
    char *const argv[] = {const_cast<char *>(KEST_NETBIOS_LOOKUP), const_cast<char *>(host),
                          nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        QLIBIFileLockCloseAll();
        execv(KEST_NETBIOS_LOOKUP, argv);
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return lines;
    }
    if (FILE *reader = fdopen(out[0], "r")) {
        char *line = nullptr;
        size_t size = 0;
        while (getline(&line, &size, reader) >= 0) {
            lines.emplace_back(line);
        }
        free(line);
        fclose(reader);
    } else {
        close(out[0]);
    }
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return lines;
}

}  // namespace

bool NetbiosAsksAbout(const char *szHost)
{
    return szHost[0] != '\0' && szHost[0] != '-' && strpbrk(szHost, ".:") == nullptr;
}

std::vector<std::string> NetbiosLookup(const char *szHost)
{
    std::vector<std::string> addresses;
    const std::string answer = std::string(szHost) + "<";
    for (const std::string &line : OutputLines(szHost)) {
        if (line.find(answer) == std::string::npos) {
            continue;
        }
        char word[64] = "";
        in_addr parsed;
        if (sscanf(line.c_str(), "%63s", word) == 1 && inet_pton(AF_INET, word, &parsed) == 1) {
            addresses.emplace_back(word);
        }
    }
    return addresses;
}

}  // namespace kest::services
