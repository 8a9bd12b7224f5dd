#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "support/appliance/appliance.h"

// The library logs every failure to syslog; a fuzzer makes millions of them.
// The lines are still formatted, so that a format that does not match its
// arguments shows, and then dropped.
extern "C" void vsyslog(int, const char *format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof line, format, args);
}

extern "C" void syslog(int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsyslog(priority, format, args);
    va_end(args);
}

extern "C" void openlog(const char *, int, int) {}
extern "C" void closelog() {}

namespace kest::fuzz {

void CheckFailed(const char *file, int line, const char *condition)
{
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    abort();
}

void RequireSandbox()
{
    if (!kest::test::InSandbox()) {
        fprintf(stderr,
                "this fuzz target touches appliance paths and runs only inside the appliance "
                "sandbox: scripts/fuzz runs it there\n");
        exit(2);
    }
}

const std::string &ScratchDir()
{
    // The initializer of the static runs once, so later calls return the same folder and the
    // reference stays valid.
    static const std::string dir = [] {
        char name[] = "/tmp/kest-fuzz.XXXXXX";
        if (mkdtemp(name) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        return std::string(name);
    }();
    return dir;
}

void WriteFile(const std::string &path, const std::string &content)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure, and close is checked because it can report a late write
    // error.
    if (fd < 0 ||
        write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        close(fd) != 0) {
        perror(path.c_str());
        abort();
    }
}

std::string ReadFile(const std::string &path)
{
    std::string content;
    FILE *file = fopen(path.c_str(), "re");
    if (file == nullptr) {
        return content;
    }
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) {
        content.append(buffer, got);
    }
    fclose(file);
    return content;
}

std::vector<std::string> Fields(const uint8_t *data, size_t size, size_t count)
{
    std::vector<std::string> fields(count);
    const char *at = reinterpret_cast<const char *>(data);
    const char *end = at + size;
    for (size_t i = 0; i < count && at < end; ++i) {
        // With count 3, the input a NUL b NUL c NUL d gives "a", "b" and "c NUL d": the last field
        // is not searched.
        const char *stop =
            i + 1 < count ? static_cast<const char *>(memchr(at, '\0', end - at)) : nullptr;
        fields[i].assign(at, stop != nullptr ? stop : end);
        // Without a NUL the field takes all that is left and the loop ends, so later fields stay
        // empty.
        at = stop != nullptr ? stop + 1 : end;
    }
    return fields;
}

}  // namespace kest::fuzz
