/*
 * Describes the group databases to the shared set code in one constant table of files, sources,
 * messages and callbacks. That code holds the handle as a void pointer, so the callbacks cast it
 * back to KEST_GROUP_DB before touching a database.
 */
#include "group_db_set.h"

#include <cstdlib>

#include "account_files.h"
#include "account_stored_names.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "user_db_set.h"

namespace kest::shares {

namespace {

// These values index kGroupFiles and select the case in Slot, so enum, table and switch must
// change together. kFiles is the count, not a file.
enum : size_t { kName, kId, kDesc, kFiles };

const DbFile kGroupFiles[kFiles] = {
    {".name.3827", 0, 0644},
    {".id.3827", 1, 0644},
    {".desc.3827", 0, 0644},
};
// Unlike the table above, this order puts desc before id: indexes 0, 2, 1.
const size_t kRenameOrder[kFiles] = {kName, kDesc, kId};
const DbSource kSources[] = {
    {kGroupFile, kName},
    {kGroupDescFile, kDesc},
};

void *Alloc()
{
    // Zeroed memory makes the three database pointers start out null.
    void *handle = calloc(1, sizeof(KEST_GROUP_DB));
    if (handle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return handle;
}

QLIBBDB **Slot(void *handle, size_t file)
{
    auto *db = static_cast<KEST_GROUP_DB *>(handle);
    switch (file) {
    case kName:
        return &db->pName;
    case kId:
        return &db->pId;
    default:
        return &db->pDesc;
    }
}

int Build(void *handle)
{
    return KESTGroupDBBuild(static_cast<KEST_GROUP_DB *>(handle));
}

// The values are matched to DbSet's members by position, so one added or moved shifts those after
// it. The user set's two last entries are left at their defaults here.
const DbSet kGroupSet = {
    KEST_GROUP_DB_BASE,
    KEST_GROUP_DB_TMP_BASE,
    kGroupFiles,
    kFiles,
    kRenameOrder,
    kSources,
    sizeof kSources / sizeof kSources[0],
    false,
    "%s:%d group db is still not ready after rebuild",
    true,
    "%s:%d KESTGroupDBRebuild failed, kesterr=0x%04X",
    nullptr,
    Alloc,
    Slot,
    free,
    Build,
    QLIB_LOCK_GR,
    nullptr,
    nullptr,
    UserDbSet,
    kGroupUserNamesKey,
    kName,
    kStoredNamesDigestKey,
};

}  // namespace

const DbSet &GroupDbSet()
{
    return kGroupSet;
}

}  // namespace kest::shares
