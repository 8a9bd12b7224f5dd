/*
 * Turns one text line into a SmartTestLine or refuses it whole. The line is cut into fields, each
 * field is checked and converted by a helper for words or for numbers, and the caller's struct is
 * written only once every check has passed.
 */
#include "smart_test_line.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kest::migration {

namespace {

// Runs of separators give no empty fields. A newline is not a separator: it stays in its field,
// which Word or Number then refuses.
std::vector<std::string> Fields(const char *szLine)
{
    std::vector<std::string> fields;
    std::string field;
    for (const char *p = szLine;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '\t' || *p == '\r') {
            if (!field.empty()) {
                fields.push_back(field);
                field.clear();
            }
            if (*p == '\0') {
                return fields;
            }
        } else {
            field += *p;
        }
    }
}

bool Word(const std::string &text, bool digits, char *out, size_t cbOut)
{
    // A text as long as the buffer is refused too, since the copy below also takes the terminating
    // NUL: 15 characters fit in 16 bytes.
    if (text.empty() || text.size() >= cbOut) {
        return false;
    }
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Plain ASCII: isalpha of another locale could let more through.
        bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!letter && !(digits && u >= '0' && u <= '9')) {
            return false;
        }
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// At most `width` digits of the base, with an optional "0x" in base 16.
bool Number(const std::string &text, int base, size_t width, uint32_t max, uint32_t *out)
{
    std::string digits = text;
    if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
    }
    // The width also keeps the sum below from wrapping: 8 hex digits reach at most 0xFFFFFFFF and
    // 2 decimal digits 99, so comparing with max at the end is enough.
    if (digits.empty() || digits.size() > width) {
        return false;
    }
    uint32_t value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9'                 ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0) {
            return false;
        }
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    *out = value;
    return value <= max;
}

}  // namespace

bool SmartTestLineParse(const char *szLine, SmartTestLine *pTest)
{
    if (szLine == nullptr || pTest == nullptr) {
        return false;
    }
    const std::vector<std::string> fields = Fields(szLine);
    if (fields.size() != 4) {
        return false;
    }
    SmartTestLine test;
    memset(&test, 0, sizeof test);
    const std::string &time = fields[3];
    const size_t colon = time.find(':');
    // "sda quick 3E 3:05" gives mask 0x3E, hour 3 and minute 5. Number lets 0 through, so an empty
    // mask is refused separately. In "3:05:00" the minute text is "05:00", too long for 2 digits.
    if (!Word(fields[0], true, test.szDisk, sizeof test.szDisk) ||
        !Word(fields[1], false, test.szType, sizeof test.szType) ||
        !Number(fields[2], 16, 8, 0x7F, &test.weekdayMask) || test.weekdayMask == 0 ||
        colon == std::string::npos || !Number(time.substr(0, colon), 10, 2, 23, &test.hour) ||
        !Number(time.substr(colon + 1), 10, 2, 59, &test.minute)) {
        return false;
    }
    *pTest = test;
    return true;
}

}  // namespace kest::migration
