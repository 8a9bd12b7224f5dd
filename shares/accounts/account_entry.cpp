/*
 * Cuts a stored account line into fields inside the caller's buffer and reads the numeric ones,
 * telling empty from malformed.
 */
#include "account_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qlib_err.h"
#include "qlib_mem.h"

namespace kest::shares {

int UnpackLine(const char *value, size_t count, void **ppEntry, size_t *pcbEntry, size_t recordSize,
               std::vector<char *> &fields)
{
    size_t length = strlen(value);
    if (QLIBCCheckAndRealloc(ppEntry, pcbEntry, recordSize + length + 1) != 0) {
        return -1;
    }
    // Clears the record alone; the pointers in fields are valid only until this buffer is next
    // reallocated or freed.
    memset(*ppEntry, 0, recordSize);
    char *text = static_cast<char *>(*ppEntry) + recordSize;
    memcpy(text, value, length + 1);
    fields.clear();
    fields.push_back(text);
    for (char *colon = strchr(text, ':'); colon != nullptr; colon = strchr(colon + 1, ':')) {
        *colon = '\0';
        fields.push_back(colon + 1);
    }
    // Empty fields count too: "a::b" makes three.
    if (fields.size() != count) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

bool ParseEntryNumber(const char *text, long &value)
{
    if (text[0] == '\0') {
        value = -1;
        return true;
    }
    char *end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    // Refuses "12x", where end stops at the "x", and overflow, which only errno shows.
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace kest::shares
