/*
 * Converts names, ids and field text to and from the forms the account databases hold, and reads
 * and writes their text records.
 */
#include "account_names.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qlib_err.h"
#include "qlib_unicode.h"

namespace kest::shares {

bool UpperName(const char *name, std::string &upper)
{
    // A first call without a buffer measures the result, which may differ in length from name; the
    // second must return that same length.
    int length = QLIBCUnicodeUTF8StrUpper(name, nullptr, 0);
    if (length < 0) {
        return false;
    }
    try {
        // The extra byte takes the NUL, which the resize below drops.
        upper.assign(static_cast<size_t>(length) + 1, '\0');
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    if (QLIBCUnicodeUTF8StrUpper(name, upper.data(), length + 1) != length) {
        return false;
    }
    upper.resize(static_cast<size_t>(length));
    return true;
}

std::string IdKey(uint32_t id)
{
    char key[17];
    snprintf(key, sizeof key, "%016u", static_cast<unsigned>(id));
    // The explicit size keeps the NUL inside the string: 1000 gives "0000000000001000" and a
    // size() of 17.
    return std::string(key, sizeof key);
}

int GetText(QLIBBDB *db, const std::string &key, std::string &value)
{
    void *data = nullptr;
    size_t size = 0;
    int rc = QLIBCBdbGet(db, key.c_str(), key.size() + 1, &data, &size);
    if (rc == 0) {
        const char *text = static_cast<const char *>(data);
        // Bounded by size, so a value stored without a NUL is not read past its end.
        value.assign(text, strnlen(text, size));
    }
    QLIBCBdbFree(data);
    return rc;
}

int SetText(QLIBBDB *db, const std::string &key, const std::string &value)
{
    return QLIBCBdbSet(db, key.c_str(), key.size() + 1, value.c_str(), value.size() + 1);
}

bool ParseId(const std::string &text, uint32_t &id)
{
    // strtoll would also take leading blanks and a "+".
    if (text.empty() || !(isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        return false;
    }
    const char *digits = text.c_str();
    char *end = nullptr;
    errno = 0;
    long long value = strtoll(digits, &end, 10);
    // Checked before the cast, which would wrap 4294967296 to 0; -2 passes and becomes 4294967294.
    if (errno != 0 || end == digits || *end != '\0' || value < INT32_MIN || value > UINT32_MAX) {
        return false;
    }
    id = static_cast<uint32_t>(value);
    return true;
}

std::vector<std::string> SplitFields(const std::string &text, char sep)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(sep, start);
        // Pushed before the end test, so "a:" gives "a" and "", and empty text gives one empty
        // field.
        fields.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

}  // namespace kest::shares
