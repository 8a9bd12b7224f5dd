/*
 * Unpacks a stored shadow line of nine fields into a struct spwd. As with passwd lines, UnpackLine
 * splits the text and provides the block, which stays with the caller even when a later check
 * fails.
 */
#include <vector>

#include "account_entry.h"
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserDBShadowUnpack(const char *szValue, struct spwd **ppEntry, size_t *pcbEntry)
{
    QLIB_ARG_CHECK(nullptr != szValue, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppEntry, 0, -1);
    QLIB_ARG_CHECK(nullptr != pcbEntry, 0, -1);
    // A block handed in for reuse must come with its size.
    QLIB_ARG_CHECK(nullptr == *ppEntry || 0 != *pcbEntry, 0, -1);
    std::vector<char *> fields;
    if (kest::shares::UnpackLine(szValue, 9, reinterpret_cast<void **>(ppEntry), pcbEntry,
                                 sizeof(struct spwd), fields) != 0) {
        return -1;
    }
    if (fields[0][0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_USER_RECORD);
        return -1;
    }
    long numbers[6];
    // Fields 2 to 7 go to numbers 0 to 5, so the maximum age, field 4, is in numbers[2] and the
    // expiry day, field 7, in numbers[5].
    for (int i = 0; i < 6; ++i) {
        if (!kest::shares::ParseEntryNumber(fields[2 + i], numbers[i])) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    long flag = 0;
    if (!kest::shares::ParseEntryNumber(fields[8], flag)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    struct spwd *entry = *ppEntry;
    entry->sp_namp = fields[0];
    entry->sp_pwdp = fields[1];
    entry->sp_lstchg = numbers[0];
    entry->sp_min = numbers[1];
    entry->sp_max = numbers[2];
    entry->sp_warn = numbers[3];
    entry->sp_inact = numbers[4];
    entry->sp_expire = numbers[5];
    // An empty flag is stored as 0 whatever the parser gave for it; sp_flag is unsigned, so a
    // negative value would turn into a huge one.
    entry->sp_flag = fields[8][0] == '\0' ? 0 : static_cast<unsigned long>(flag);
    return 0;
}
