// The high-availability library as the tests load it (support/ha_library.h):
// every function records its call, with the nice value and I/O priority the
// process runs at, and answers what the fixture's answers file says.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Stands in for the library by way of two files: answers, which it reads, and journal, which it
// appends to. An exported function first records its name and arguments through Record, then looks
// up its result through Number or Answer, and those that fill a buffer call CopyText in between.
// The answers are read from the file again at each lookup, so they can change between two calls.
// Nothing is kept in memory from one call to the next.
constexpr const char *kAnswers = "/.sandbox/kestha/answers";
constexpr const char *kJournal = "/.sandbox/kestha/journal";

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
        // The '=' must follow at once, so that the key "HAGetHeartbeatIF" does not match the line
        // "HAGetHeartbeatIF.text=...". The first matching line wins.
        if (strncmp(line, key, length) == 0 && line[length] == '=') {
            line[strcspn(line, "\n")] = '\0';
            // A value too long for the buffer is cut and still terminated; without a matching line
            // the buffer is left untouched.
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
    // A missing file, a missing key and a value that is no number all give 0.
    return Answer(key, value, sizeof value) ? strtoll(value, nullptr, 10) : 0;
}

// The text the function writes into the caller's buffer, when it has one.
void CopyText(const char *symbol, char *buf, int size)
{
    char key[128];
    char value[256];
    snprintf(key, sizeof key, "%s.text", symbol);
    // The caller's buffer stays as it was when it is null, has no size or has no ".text" answer.
    if (buf != nullptr && size > 0 && Answer(key, value, sizeof value)) {
        snprintf(buf, static_cast<size_t>(size), "%s", value);
    }
}

const char *Text(const char *text)
{
    // Passing a null pointer to %s is undefined, so null arguments get a fixed spelling in the
    // journal.
    return text != nullptr ? text : "(null)";
}

// The attribute has the compiler check the arguments against the format, as it does for printf.
__attribute__((format(printf, 1, 2))) void Record(const char *format, ...)
{
    char event[512];
    va_list args;
    va_start(args, format);
    vsnprintf(event, sizeof event, format, args);
    va_end(args);
    int nice = getpriority(PRIO_PROCESS, 0);
    // Called by number because the C library has no wrapper for it; the 1 selects a single
    // process, named by the pid after it.
    long ioprio = syscall(SYS_ioprio_get, 1, getpid());
    // Opened for appending and closed again for each event, so the line is in the file before the
    // library function returns. When it cannot be opened, the event is dropped and the function
    // still answers.
    FILE *out = fopen(kJournal, "ae");
    if (out != nullptr) {
        fprintf(out, "%s\t%d\t%ld\n", event, nice, ioprio);
        fclose(out);
    }
}

// Runs when the library is loaded, before a caller can reach its functions, so "load" precedes
// their calls in the journal.
__attribute__((constructor)) void Loaded()
{
    Record("load");
}

// Runs when the library is unloaded or the process exits normally.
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
    // Two answers serve one call: "HAGetHeartbeatIF.text" fills the buffer and "HAGetHeartbeatIF"
    // is the return value, independently of each other.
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
    CopyText("KESTDrbdNameGet", buf, size);
    return static_cast<int>(Number("KESTDrbdNameGet"));
}

int KESTHASpaceCreate(const char *first, const char *second)
{
    Record("KESTHASpaceCreate %s %s", Text(first), Text(second));
    return static_cast<int>(Number("KESTHASpaceCreate"));
}

int KESTHASpaceDelete(const char *space)
{
    Record("KESTHASpaceDelete %s", Text(space));
    return static_cast<int>(Number("KESTHASpaceDelete"));
}

int KESTHASpaceExpandResize(const char *first, const char *second)
{
    Record("KESTHASpaceExpandResize %s %s", Text(first), Text(second));
    return static_cast<int>(Number("KESTHASpaceExpandResize"));
}

uint64_t KESTHAGetPartitionSize(const char *device, int kind)
{
    Record("KESTHAGetPartitionSize %s %d", Text(device), kind);
    char key[64];
    char value[64];
    // The answer depends on the kind: kind 2 reads the key "KESTHAGetPartitionSize.2". It is
    // parsed as unsigned, since Number would cap a size at the signed 64-bit maximum.
    snprintf(key, sizeof key, "KESTHAGetPartitionSize.%d", kind);
    return Answer(key, value, sizeof value) ? strtoull(value, nullptr, 10) : 0;
}

}  // extern "C"
