// The reader of a power-schedule file.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "owned_ptr.h"
#include "power_sched.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

// The decimal number a line begins with, as the appliance's own 32-bit
// conversion reads it: past the largest integer it stays the largest.
int32_t LeadingNumber(const char *line)
{
    int64_t value = 0;
    for (const char *p = line; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) {
            return INT32_MAX;
        }
    }
    return static_cast<int32_t>(value);
}

KEST_POWER_SCHED Entry(int32_t value)
{
    KEST_POWER_SCHED entry;
    entry.enabled = static_cast<uint8_t>(auto_power_field_get(value, KEST_POWER_FIELD_ENABLED));
    entry.mask = static_cast<uint8_t>(auto_power_field_get(value, KEST_POWER_FIELD_MASK));
    entry.hour = static_cast<uint8_t>(auto_power_field_get(value, KEST_POWER_FIELD_HOUR));
    entry.minute = static_cast<uint8_t>(auto_power_field_get(value, KEST_POWER_FIELD_MINUTE));
    return entry;
}

// The file and its line buffer, both let go with the reader.
struct Reader {
    explicit Reader(FILE *file) : in(file) {}
    kest::base::UniqueFile in;
    kest::base::MallocPtr<char> buffer;
    size_t cap = 0;
    const char *line = nullptr;
    ssize_t Next()
    {
        ssize_t length = getline(kest::base::Out(buffer), &cap, in.get());
        line = buffer.get();
        return length;
    }
};

}  // namespace

namespace kest::scheduler {

int PowerSchedRead(const char *path, int kind, int max, KEST_POWER_SCHED *entries, bool *pNoSection)
{
    *pNoSection = false;
    Reader reader(fopen(path, "re"));
    if (reader.in == nullptr) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    const char *section = PowerSchedSection(kind);
    ssize_t length;
    while ((length = reader.Next()) >= 0) {
        size_t size = static_cast<size_t>(length);
        if (QLIBCFileIsSectionLine(reader.line, size) == 1 &&
            QLIBCFileMatchSection(reader.line, size, section) == 1) {
            break;
        }
    }
    // A short list would be written back as the whole kind: a read error
    // fails the read.
    if (length < 0 && ferror(reader.in.get()) != 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (length < 0) {
        *pNoSection = true;
        QLIB_ERR_SET(QLIB_ERR_SECTION_EMPTY);
        return -1;
    }
    int count = 0;
    while (count < max && (length = reader.Next()) >= 0 && reader.line[0] != '[') {
        if (reader.line[0] >= '0' && reader.line[0] <= '9') {
            entries[count++] = Entry(LeadingNumber(reader.line));
        }
    }
    if (ferror(reader.in.get()) != 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return count;
}

}  // namespace kest::scheduler
