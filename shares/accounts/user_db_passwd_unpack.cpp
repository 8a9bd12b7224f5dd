/*
 * Unpacks a stored passwd line of seven fields into a struct passwd. UnpackLine splits the line
 * and provides the block, and the struct's text members are then pointed at the fields.
 */
#include <vector>

#include "account_entry.h"
#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserDBPasswdUnpack(const char *szValue, struct passwd **ppEntry, size_t *pcbEntry)
{
    QLIB_ARG_CHECK(nullptr != szValue, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppEntry, 0, -1);
    QLIB_ARG_CHECK(nullptr != pcbEntry, 0, -1);
    // A block handed in for reuse must come with its size; with a null pointer the size does not
    // matter.
    QLIB_ARG_CHECK(nullptr == *ppEntry || 0 != *pcbEntry, 0, -1);
    std::vector<char *> fields;
    // From here on *ppEntry may hold a block even when a later check returns -1, and freeing it is
    // up to the caller.
    if (kest::shares::UnpackLine(szValue, 7, reinterpret_cast<void **>(ppEntry), pcbEntry,
                                 sizeof(struct passwd), fields) != 0) {
        return -1;
    }
    if (fields[0][0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_USER_RECORD);
        return -1;
    }
    uint32_t uid = 0;
    uint32_t gid = 0;
    // Both ids are parsed before the struct is filled, so a bad number sets none of its members.
    if (!kest::shares::ParseId(fields[2], uid) || !kest::shares::ParseId(fields[3], gid)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    struct passwd *entry = *ppEntry;
    entry->pw_name = fields[0];
    entry->pw_passwd = fields[1];
    entry->pw_uid = uid;
    entry->pw_gid = gid;
    entry->pw_gecos = fields[4];
    entry->pw_dir = fields[5];
    entry->pw_shell = fields[6];
    return 0;
}
