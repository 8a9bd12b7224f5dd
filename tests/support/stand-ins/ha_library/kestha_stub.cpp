// The high-availability library as the tests load it (support/stand-ins/ha_library.h):
// every function records its call, with the nice value and I/O priority the
// process runs at, and answers what the fixture's answers file says. Without
// an answer, the space functions keep one DRBD node per space (/dev/drbdN
// for /dev/mdN, a sparse file of the space's device's size) in their state.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char *kAnswers = "/.sandbox/kestha/answers";
constexpr const char *kJournal = "/.sandbox/kestha/journal";
constexpr const char *kNodes = "/.sandbox/kestha/drbd";

// The value of the key's "key=value" line; false when there is none.
bool Answer(const char *key, char *value, size_t size)
{
    FILE *in = fopen(kAnswers, "re");
    if (in == nullptr) {
        return false;
    }
    size_t length = strlen(key);
    bool found = false;
    char line[512];
    while (!found && fgets(line, sizeof line, in) != nullptr) {
        if (strncmp(line, key, length) == 0 && line[length] == '=') {
            line[strcspn(line, "\n")] = '\0';
            snprintf(value, size, "%s", line + length + 1);
            found = true;
        }
    }
    fclose(in);
    return found;
}

long long Number(const char *key)
{
    char value[64];
    return Answer(key, value, sizeof value) ? strtoll(value, nullptr, 10) : 0;
}

// Whether the fixture set the function's result or text.
bool Answered(const char *symbol)
{
    char key[128];
    char value[256];
    snprintf(key, sizeof key, "%s.text", symbol);
    return Answer(symbol, value, sizeof value) || Answer(key, value, sizeof value);
}

// The text the function writes into the caller's buffer, when it has one.
void CopyText(const char *symbol, char *buf, int size)
{
    char key[128];
    char value[256];
    snprintf(key, sizeof key, "%s.text", symbol);
    if (buf != nullptr && size > 0 && Answer(key, value, sizeof value)) {
        snprintf(buf, static_cast<size_t>(size), "%s", value);
    }
}

const char *Text(const char *text)
{
    return text != nullptr ? text : "(null)";
}

__attribute__((format(printf, 1, 2))) void Record(const char *format, ...)
{
    char event[512];
    va_list args;
    va_start(args, format);
    vsnprintf(event, sizeof event, format, args);
    va_end(args);
    int nice = getpriority(PRIO_PROCESS, 0);
    long ioprio = syscall(SYS_ioprio_get, 1, getpid());
    FILE *out = fopen(kJournal, "ae");
    if (out != nullptr) {
        fprintf(out, "%s\t%d\t%ld\n", event, nice, ioprio);
        fclose(out);
    }
}

// ---- The DRBD nodes: "<space> <node>" lines ----

std::string NodeOf(const char *space)
{
    FILE *in = fopen(kNodes, "re");
    std::string node;
    char line[512];
    while (in != nullptr && node.empty() && fgets(line, sizeof line, in) != nullptr) {
        line[strcspn(line, "\n")] = '\0';
        const char *blank = strchr(line, ' ');
        if (blank != nullptr && std::string(static_cast<const char *>(line), blank) == space) {
            node = blank + 1;
        }
    }
    if (in != nullptr) {
        fclose(in);
    }
    return node;
}

// Rewrites the lines without the space's, then with `node` for it when given.
void SetNode(const char *space, const std::string &node)
{
    std::string kept;
    if (FILE *in = fopen(kNodes, "re")) {
        char line[512];
        while (fgets(line, sizeof line, in) != nullptr) {
            const char *blank = strchr(line, ' ');
            if (blank == nullptr || std::string(static_cast<const char *>(line), blank) != space) {
                kept += line;
            }
        }
        fclose(in);
    }
    if (!node.empty()) {
        kept += std::string(space) + " " + node + "\n";
    }
    if (FILE *out = fopen(kNodes, "we")) {
        fputs(kept.c_str(), out);
        fclose(out);
    }
}

// /dev/drbdN for a device whose name ends in N; "" for one that does not.
std::string NodeFor(const char *space)
{
    const char *end = space + strlen(space);
    const char *digits = end;
    while (digits > space && digits[-1] >= '0' && digits[-1] <= '9') {
        --digits;
    }
    return digits == end ? "" : std::string("/dev/drbd") + digits;
}

// Gives the node the size of the device under it.
bool SizeNode(const std::string &node, const char *device)
{
    int fd = open(device, O_RDONLY | O_CLOEXEC);
    off_t size = fd >= 0 ? lseek(fd, 0, SEEK_END) : -1;
    if (fd >= 0) {
        close(fd);
    }
    int out = open(node.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool sized = size >= 0 && out >= 0 && ftruncate(out, size) == 0;
    if (out >= 0) {
        close(out);
    }
    return sized;
}

__attribute__((constructor)) void Loaded()
{
    Record("load");
}

__attribute__((destructor)) void Unloaded()
{
    Record("unload");
}

}  // namespace

extern "C" {

int HAEnvPathInit(void)
{
    Record("HAEnvPathInit");
    return static_cast<int>(Number("HAEnvPathInit"));
}

int HAGetHeartbeatIF(char *buf, int size)
{
    Record("HAGetHeartbeatIF %d", size);
    CopyText("HAGetHeartbeatIF", buf, size);
    return static_cast<int>(Number("HAGetHeartbeatIF"));
}

int HALogMessageSend(int category, int level, const char *text, const char *user)
{
    Record("HALogMessageSend %d %d %s %s", category, level, Text(text), Text(user));
    return static_cast<int>(Number("HALogMessageSend"));
}

int HALogMessageWrite(int category, int level, const char *text, const char *user)
{
    Record("HALogMessageWrite %d %d %s %s", category, level, Text(text), Text(user));
    return static_cast<int>(Number("HALogMessageWrite"));
}

int HANodeRoleGet(void)
{
    Record("HANodeRoleGet");
    return static_cast<int>(Number("HANodeRoleGet"));
}

int KESTDrbdNameGet(const char *space, char *buf, int size)
{
    Record("KESTDrbdNameGet %s %d", Text(space), size);
    if (Answered("KESTDrbdNameGet")) {
        CopyText("KESTDrbdNameGet", buf, size);
        return static_cast<int>(Number("KESTDrbdNameGet"));
    }
    std::string node = space != nullptr ? NodeOf(space) : "";
    if (node.empty() || buf == nullptr || size <= 0) {
        return -1;
    }
    snprintf(buf, static_cast<size_t>(size), "%s", node.c_str());
    return 0;
}

// The space's node over the device below: one per space.
int KESTHASpaceCreate(const char *first, const char *second)
{
    Record("KESTHASpaceCreate %s %s", Text(first), Text(second));
    if (Answered("KESTHASpaceCreate")) {
        return static_cast<int>(Number("KESTHASpaceCreate"));
    }
    if (first == nullptr || second == nullptr || !NodeOf(first).empty()) {
        return -1;
    }
    std::string node = NodeFor(first);
    if (node.empty() || !SizeNode(node, second)) {
        return -1;
    }
    SetNode(first, node);
    return 0;
}

int KESTHASpaceDelete(const char *space)
{
    Record("KESTHASpaceDelete %s", Text(space));
    if (Answered("KESTHASpaceDelete")) {
        return static_cast<int>(Number("KESTHASpaceDelete"));
    }
    std::string node = space != nullptr ? NodeOf(space) : "";
    if (node.empty()) {
        return -1;
    }
    unlink(node.c_str());
    SetNode(space, "");
    return 0;
}

int KESTHASpaceExpandResize(const char *first, const char *second)
{
    Record("KESTHASpaceExpandResize %s %s", Text(first), Text(second));
    if (Answered("KESTHASpaceExpandResize")) {
        return static_cast<int>(Number("KESTHASpaceExpandResize"));
    }
    std::string node = first != nullptr ? NodeOf(first) : "";
    return !node.empty() && second != nullptr && SizeNode(node, second) ? 0 : -1;
}

uint64_t KESTHAGetPartitionSize(const char *device, int kind)
{
    Record("KESTHAGetPartitionSize %s %d", Text(device), kind);
    char key[64];
    char value[64];
    snprintf(key, sizeof key, "KESTHAGetPartitionSize.%d", kind);
    return Answer(key, value, sizeof value) ? strtoull(value, nullptr, 10) : 0;
}

}  // extern "C"
