#include "partition_listing_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next field of a listing line: *cursor moves past it, leaving the
// blanks that follow. False at the end of the line.
bool NextField(const char **cursor, const char **begin, size_t *length)
{
    const char *p = *cursor;
    while (IsBlank(*p)) {
        ++p;
    }
    const char *start = p;
    while (*p != '\0' && *p != '\n' && !IsBlank(*p)) {
        ++p;
    }
    if (p == start) {
        return false;
    }
    *begin = start;
    *length = static_cast<size_t>(p - start);
    *cursor = p;
    return true;
}

// A whole field as a number of the given base.
bool FieldNumber(const char *begin, size_t length, int base, uint64_t *value)
{
    char text[32];
    if (length >= sizeof text) {
        return false;
    }
    memcpy(text, begin, length);
    text[length] = '\0';
    if (!(base == 16 ? isxdigit(static_cast<unsigned char>(text[0]))
                     : isdigit(static_cast<unsigned char>(text[0])))) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long long number = strtoull(text, &end, base);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *value = number;
    return true;
}

}  // namespace

bool kest::disks::PartitionListingLineParse(const char *line, uint64_t *start, uint64_t *size,
                                            uint32_t *typeId)
{
    // device, start, size, type id, and more after a blank
    const char *cursor = line;
    const char *field[4];
    size_t fieldLength[4];
    for (int i = 0; i < 4; ++i) {
        if (!NextField(&cursor, &field[i], &fieldLength[i])) {
            return false;
        }
    }
    uint64_t id = 0;
    if (!IsBlank(*cursor) || !FieldNumber(field[1], fieldLength[1], 10, start) ||
        !FieldNumber(field[2], fieldLength[2], 10, size) ||
        !FieldNumber(field[3], fieldLength[3], 16, &id) || id > UINT32_MAX) {
        return false;
    }
    *typeId = static_cast<uint32_t>(id);
    return true;
}
