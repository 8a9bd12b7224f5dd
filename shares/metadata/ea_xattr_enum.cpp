/*
 * Fills a string list with the names of a path's extended attributes: it measures, fetches, and
 * measures again if the names outgrew the buffer, then cuts the block at its NULs.
 */
#include <cerrno>
#include <cstring>
#include <vector>

#include "kest_ea.h"
#include "plat_xattr.h"
#include "qlib_err.h"

int EAXattrEnum(const char *szPath, PQLIBSZLIST *ppList)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szPath, "((void *)0) != szPath", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != ppList, "((void *)0) != ppList", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != *ppList, "NULL != *ppList", 0, -1);
    std::vector<char> names;
    for (;;) {
        ssize_t size = PlatListxattr(szPath, nullptr, 0);
        if (size < 0 && errno != ENOENT && errno != ENODATA) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            return -1;
        }
        // A missing path or one without attributes also ends here, as an empty list and success.
        if (size < 1) {
            QLIBCSzListClear(*ppList);
            return 0;
        }
        names.resize(static_cast<size_t>(size));
        ssize_t got = PlatListxattr(szPath, names.data(), names.size());
        if (got >= 0) {
            // Fewer bytes may come than were measured; the unused tail would otherwise read as
            // empty names.
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            return -1;
        }
        // Attributes were added in between: measure again.
    }
    // "user.a" and "user.b" make 14 bytes with their NULs, so at goes 0, 7, 14.
    for (size_t at = 0; at < names.size();) {
        const char *name = names.data() + at;
        size_t length = strnlen(name, names.size() - at);
        if (length == names.size() - at) {
            break;  // no NUL: not a name
        }
        if (QLIBCSzListPush(ppList, name) < 0) {
            return -1;
        }
        at += length + 1;
    }
    return 0;
}
