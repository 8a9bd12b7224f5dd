/*
 * Judges domain texts before they go into settings files or file names, and upper-cases names for
 * comparison. The checks build on each other: ControlFree is the base, TextSafe adds the brackets,
 * and JoinTextsSafe and NameSafeInPath apply TextSafe to a whole join record or to a single name.
 */
#include "text_checks.h"

#include <cstring>

#include "path_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_unicode.h"

namespace kest::services::domain {

bool ControlFree(const std::string &text)
{
    // Bytes are read unsigned, so the UTF-8 bytes from 0x80 up pass; as signed values they would
    // be negative and fail the test below 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool TextSafe(const std::string &text)
{
    return ControlFree(text) && text.find_first_of("[]") == std::string::npos;
}

bool JoinTextsSafe(const WINI_JOIN_INFO &info)
{
    // strnlen stops at the field's size, so an array filled to its last byte without a NUL is not
    // read past its end.
    auto field = [](const char *text, size_t size) {
        return std::string(text, strnlen(text, size));
    };
    bool safe = (info.szDomain == nullptr || TextSafe(info.szDomain)) &&
                TextSafe(field(info.szRealm, sizeof info.szRealm)) &&
                TextSafe(field(info.szWorkgroup, sizeof info.szWorkgroup)) &&
                TextSafe(field(info.szDCList, sizeof info.szDCList));
    if (!safe) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR,
                 "%s:%d refused a domain name, realm, workgroup or DC holding a control "
                 "character or a bracket");
    }
    return safe;
}

bool NameSafeInPath(const std::string &name)
{
    return kest::core::IsPathComponent(name) && TextSafe(name) &&
           name.find("..") == std::string::npos;
}

bool Upper(const std::string &text, std::string *upper)
{
    // The first call has no buffer and only gives the length. The second must report the same
    // length, or *upper stays untouched. A 3-byte result gets a 4-byte buffer, and the resize then
    // drops the NUL.
    int length = QLIBCUnicodeUTF8StrUpper(text.c_str(), nullptr, 0);
    if (length < 0) {
        return false;
    }
    std::string out(static_cast<size_t>(length) + 1, '\0');
    if (QLIBCUnicodeUTF8StrUpper(text.c_str(), out.data(), length + 1) != length) {
        return false;
    }
    out.resize(static_cast<size_t>(length));
    *upper = out;
    return true;
}

}  // namespace kest::services::domain
