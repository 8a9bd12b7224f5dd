#include "qlib_plugin.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "path_parts.h"
#include "plugin_version_query.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_str.h"

int kest::core::pluginVersionQueryMs = 10000;

namespace {

constexpr int kListSize = 1024;
constexpr size_t kLineSize = 1024;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Up to the first newline (or kLineSize - 1 bytes, or the end of the output)
// of what the pipe brings before the deadline. False when the deadline came
// first.
bool ReadFirstLine(int fd, Clock::time_point deadline, std::string &line)
{
    char c;
    while (line.size() < kLineSize - 1) {
        struct pollfd readable = {fd, POLLIN, 0};
        int ready = poll(&readable, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || c == '\n') {
            break;
        }
        line += c;
    }
    return true;
}

enum class Answer { kLine, kNone, kLate };

// Runs "<script> --sdk-mod-ver" with an argument vector (the script's name
// comes with an add-on package and reaches no shell) under the time limit,
// so that a script that hangs cannot hang every operation that runs hooks.
Answer AskVersion(const std::string &path, std::string &line)
{
    kest::core::RunOptions options;
    options.out = kest::core::RunOptions::Out::kPipe;
    options.flags = kest::core::RunOptions::kOwnProcessGroup;
    options.timeoutMillis = static_cast<unsigned long>(kest::core::pluginVersionQueryMs);
    kest::core::Program script;
    if (!script.Start({path, "--sdk-mod-ver"}, options) && !script.Wait().execFailed) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return Answer::kNone;
    }
    Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kest::core::pluginVersionQueryMs);
    FILE *out = script.OutputStream();
    bool inTime = out == nullptr || ReadFirstLine(fileno(out), deadline, line);
    // Waits for the script until the limit; then it and whatever it
    // started are stopped.
    script.Wait();
    if (!inTime) {
        QLIB_ERR_SET(QLIB_ERR_TIMEOUT);
        QLIB_LOG(LOG_ERR, "%s:%d Plugin script did not answer --sdk-mod-ver in time: %s",
                 path.c_str());
        return Answer::kLate;
    }
    if (line.empty()) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return Answer::kNone;
    }
    return Answer::kLine;
}

// Whether the script declares a version of the interface it can use: the
// same major version, a minor one not above ours.
bool IsCompatible(const std::string &path, int major, int minor)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        return false;
    }
    std::string line;
    if (AskVersion(path, line) != Answer::kLine) {
        return false;
    }
    QLIBCStrTrimSpace(&line[0], nullptr);
    int scriptMajor = 0, scriptMinor = 0;
    return sscanf(line.c_str(), "%d.%d", &scriptMajor, &scriptMinor) == 2 && scriptMajor == major &&
           scriptMinor <= minor;
}

}  // namespace

int QLIBIPluginScriptsCollect(PQLIBSZLIST *ppList, const char *szDir, int major, int minor)
{
    if (ppList == nullptr || *ppList == nullptr || szDir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCFileCheckDir(szDir) != 1) {
        return 0;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(kListSize);
    if (names == nullptr || QLIBCFileEnumDir(szDir, nullptr, &names, 0x80) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Plugin file enum fail!:%s" QLIB_ERR_FMT, szDir, QLIB_ERR_ARGS);
        QLIBCSzListFree(names);
        return -1;
    }
    // Name order, so that a package can place its script among the others.
    std::vector<std::string> sorted;
    for (int i = 0; i < QLIBCSzListCount(names); ++i) {
        sorted.emplace_back(QLIBCSzListItem(names, i));
    }
    QLIBCSzListFree(names);
    std::sort(sorted.begin(), sorted.end());

    for (const std::string &name : sorted) {
        std::string path = kest::base::PathJoin(szDir, name);
        if (IsCompatible(path, major, minor) && QLIBCSzListPush(ppList, path.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}
