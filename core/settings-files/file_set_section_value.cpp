#include "file_lines.h"
#include "file_modify_section.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

// The section reader returns pairs set in by blanks whose key begins with a
// comment mark or "[" too (" #key=value"). The rewrite keeps those lines as
// they stand: written back, one would be doubled, or end the section.
void DropPairsKeptAsLines(QLIBSZHASH *hash)
{
    for (int slot = 0; slot < QLIBCSzHashSlotCount(hash); ++slot) {
        const char *key = QLIBCSzHashSlotKey(hash, slot);
        if (key != nullptr && !kest::core::IsWritableKey(key)) {
            QLIBCSzHashRemoveKey(hash, key);
        }
    }
}

}  // namespace

int QLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             const char *szValue, const char *szFormat)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szFile, "((void *)0) != szFile", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szSection, "((void *)0) != szSection", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szKey, "((void *)0) != szKey", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szValue, "((void *)0) != szValue", 0, -1);
    QLIB_ARG_CHECK(NULL != szFormat, 0, -1);
    if (!kest::core::IsWritableKey(szKey) || kest::core::HasLineBreak(szValue) ||
        !QLIBIFileCheckFormat(szFormat)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    QLIBSZHASH *hash = kest::core::ReadSection(szFile, szSection);
    if (hash == nullptr) {
        return -1;
    }
    DropPairsKeptAsLines(hash);
    // Only the section that was read: the pairs of a later one of the same
    // name are not in the hash.
    bool ok = QLIBCSzHashSetValue(&hash, szKey, szValue) >= 0 &&
              kest::core::FileModifySection(szFile, szSection, szSection, hash, szFormat,
                                            kest::core::Sections::kFirst) == 1;
    QLIBCSzHashFree(hash);
    return ok ? 0 : -1;
}
