/*
 * Asks sfdisk for one partition's line and returns the partition's size in sectors, or all ones
 * with the error state set when that fails. The request is checked first, since the disk name
 * becomes part of a shell command. Then one line of output is read, split at blanks and turned
 * into numbers. The caller's outputs are written only after all the fields have parsed, so a
 * failure leaves them as they were.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kest_partition.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Zero can come out of a listing as a size, so failure needs a value of its own.
constexpr uint64_t kNoPartition = ~0ull;

// The disk name goes onto a shell line: only a plain device name may.
bool IsPlainDeviceName(const char *name)
{
    if (*name == '\0') {
        return false;
    }
    for (const char *p = name; *p != '\0'; ++p) {
        if (!isalnum(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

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
    // One byte is kept for the terminator, so a field of 31 characters is the longest that fits.
    if (length >= sizeof text) {
        return false;
    }
    memcpy(text, begin, length);
    text[length] = '\0';
    // strtoull would itself skip blanks and take a sign, turning "-1" into a huge number, so the
    // first character must be a digit.
    if (!(base == 16 ? isxdigit(static_cast<unsigned char>(text[0]))
                     : isdigit(static_cast<unsigned char>(text[0])))) {
        return false;
    }
    // Overflow shows only in errno, which a successful strtoull leaves alone, so an old value has
    // to be cleared.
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

uint64_t RCPartitionConfigs(int iPartNo, const char *szDisk, uint64_t *pStart, uint32_t *pTypeId)
{
    if (iPartNo <= 0 || szDisk == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return kNoPartition;
    }
    const char *name = strncmp(szDisk, "/dev/", 5) == 0 ? szDisk + 5 : szDisk;
    char command[64];
    int length = 0;
    if (IsPlainDeviceName(name)) {
        length = snprintf(command, sizeof command, "/sbin/sfdisk -l -uS -N%d /dev/%s 2>/dev/null",
                          iPartNo, name);
    }
    // A refused name leaves length at 0, and snprintf returns the length it needed, so 64 or more
    // means the command was cut short.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof command) {
        QLIB_LOG(LOG_ERR, "%s:%d bad disk name [%s]", szDisk);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return kNoPartition;
    }

    FILE *listing = popen(command, "r");
    if (listing == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return kNoPartition;
    }
    char line[256];
    bool haveLine = fgets(line, sizeof line, listing) != nullptr;
    // The exit status is not looked at: whether a line came back decides the outcome.
    pclose(listing);
    if (!haveLine) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return kNoPartition;
    }

    // device, start, size, type id, and more after a blank
    const char *cursor = line;
    const char *field[4];
    size_t fieldLength[4];
    for (int i = 0; i < 4; ++i) {
        if (!NextField(&cursor, &field[i], &fieldLength[i])) {
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
            return kNoPartition;
        }
    }
    uint64_t start = 0;
    uint64_t size = 0;
    uint64_t typeId = 0;
    // A line that ends right at the type id is refused. "/dev/sda1 63 273042 83 Linux" gives start
    // 63, size 273042 and type id 0x83, which is 131.
    if (!IsBlank(*cursor) || !FieldNumber(field[1], fieldLength[1], 10, &start) ||
        !FieldNumber(field[2], fieldLength[2], 10, &size) ||
        !FieldNumber(field[3], fieldLength[3], 16, &typeId) || typeId > UINT32_MAX) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return kNoPartition;
    }
    if (pStart != nullptr) {
        *pStart = start;
    }
    if (pTypeId != nullptr) {
        *pTypeId = static_cast<uint32_t>(typeId);
    }
    return size;
}
