// The primitives that stack layers through the operation table, and the
// copies out of a layer hash.

#include <cstring>
#include <string>
#include <vector>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

namespace {

// What an empty slot that owes a result answers.
constexpr int kEmptySlot = -99;

// The out buffer must hold VSPACE_DEV_PATH_SIZE bytes, since that size is passed whatever the
// caller has. An empty slot answers -99, which the callers' test for a negative result treats like
// a failed operation.
int Create(const VSPACE_LAYER_IMPL &row, const VSPACE_OP_ARGS &args, char *out)
{
    return row.create != nullptr ? row.create(&args, out, VSPACE_DEV_PATH_SIZE) : kEmptySlot;
}

int Remove(const VSPACE_LAYER_IMPL &row, const VSPACE_OP_ARGS &args)
{
    return row.remove != nullptr ? row.remove(&args) : kEmptySlot;
}

int Load(const VSPACE_LAYER_IMPL &row, const VSPACE_OP_ARGS &args, char *out)
{
    return row.load != nullptr ? row.load(&args, out, VSPACE_DEV_PATH_SIZE) : kEmptySlot;
}

int Unload(const VSPACE_LAYER_IMPL &row, const VSPACE_OP_ARGS &args)
{
    return row.unload != nullptr ? row.unload(&args) : kEmptySlot;
}

void *ConfigGet(const VSPACE_LAYER_IMPL &row)
{
    return row.confGet != nullptr ? row.confGet() : nullptr;
}

void *ConfigSearch(const VSPACE_LAYER_IMPL &row, const VSPACE_CONF_QUERY &query)
{
    void *config = nullptr;
    // Nothing but 1 counts as found. With another answer, whatever the row may have written to
    // config is dropped and null is returned.
    if (row.confSearch != nullptr && row.confSearch(&query, &config) == 1) {
        return config;
    }
    return nullptr;
}

int BadParameters()
{
    QLIB_LOG(LOG_ERR, "%s:%d Bad Parameters");
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    return -1;
}

// What a create or a delete needs.
bool HasOpArguments(const char *device, const SPACE_INFO *space, const PQLIBSZHASH *ppHash,
                    const char *buf, int cbBuf)
{
    // The hash itself must exist already, not just the pointer to it, because create and delete
    // edit a record that was read before.
    return device != nullptr && space != nullptr && ppHash != nullptr && *ppHash != nullptr &&
           buf != nullptr && cbBuf > 0;
}

// The device under the row at `index`: the nearest lower layer present.
const char *UnderDevice(int index, const QLIBSZHASH *hash)
{
    // For the row at index 2 this tries 1, then 0. If row 1 has no device and row 0 has one, row
    // 0's device is the answer; if neither has, it is the space's own. Index 0 skips the loop and
    // goes straight to the space's own device.
    for (int i = index - 1; i >= 0; --i) {
        if (vspace::HasDevice(hash, vspace::Row(i))) {
            return vspace::ValueOf(hash, vspace::Row(i));
        }
    }
    return QLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE);
}

}  // namespace

// ---- Copies out of a layer hash ----

int VSpaceOpLayerValueGet(const QLIBSZHASH *pHash, int type, char *szBuf, int cbBuf)
{
    // A type without a row has no name, so it is refused together with the bad arguments below.
    const char *name = VSpaceOpNameGet(type);
    if (pHash == nullptr || szBuf == nullptr || cbBuf <= 0 || name == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d BAD PARAMETERS");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *value = QLIBCSzHashGetValue(pHash, name);
    // A missing layer is an ordinary answer, so the code is set without a log line.
    // VSpaceOpSpaceInfoFill relies on this to tell that a space has no origin.
    if (value == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    vspace::CopyOut(value, szBuf, cbBuf);
    return 0;
}

// Copies out the device of the highest layer the hash has an entry for. A hash without layer
// entries still gives 0 and leaves the buffer as it was, so the caller must put a sensible value
// there beforehand.
int VSpaceOpTopLayerGet(const QLIBSZHASH *pHash, char *szBuf, int cbBuf)
{
    if (pHash == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A layer whose device is empty still counts as the top.
    for (int i = vspace::RowCount() - 1; i >= 0; --i) {
        if (const char *value = vspace::ValueOf(pHash, vspace::Row(i))) {
            vspace::CopyOut(value, szBuf, cbBuf);
            break;
        }
    }
    return 0;
}

int VSpaceOpSpaceInfoFill(const QLIBSZHASH *pHash, SPACE_INFO *pSpace)
{
    // The null test must stand first, as the call after it uses the space's field. A null hash is
    // turned down by VSpaceOpTopLayerGet.
    if (pSpace == nullptr ||
        VSpaceOpTopLayerGet(pHash, pSpace->szTopLayerDev, sizeof pSpace->szTopLayerDev) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fill virtual space [%s]",
                 pSpace != nullptr ? pSpace->szDevPath : "(null)");
        return -1;
    }
    // A space without an origin keeps its field as it was.
    char origin[VSPACE_DEV_PATH_SIZE] = {};
    if (VSpaceOpLayerValueGet(pHash, VSPACE_TYPE_SNAPSHOT_ORG, origin, sizeof origin) == 0) {
        vspace::CopyOut(origin, pSpace->szSnapshotOrgDev, sizeof pSpace->szSnapshotOrgDev);
    }
    return 0;
}

// ---- The table ----

const VSPACE_LAYER_IMPL *VSpaceOpFind(int type)
{
    int index = vspace::RowIndex(type);
    // No error code is set here, only a log line; callers such as VSpaceOpCreate choose their own
    // code. The row returned belongs to the table and is not to be freed.
    if (index < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Not found implementation of %d", type);
        return nullptr;
    }
    return &vspace::Row(index);
}

const char *VSpaceOpNameGet(int type)
{
    const VSPACE_LAYER_IMPL *row = VSpaceOpFind(type);
    return row != nullptr ? row->szName : nullptr;
}

// Null means either an unknown type or a row without a list. A list that is returned goes back
// through VSpaceOpConfigFree with the same type, because the row that made it must free it.
void *VSpaceOpConfigGet(int type)
{
    const VSPACE_LAYER_IMPL *row = VSpaceOpFind(type);
    return row != nullptr ? ConfigGet(*row) : nullptr;
}

void *VSpaceOpConfigSearch(int type, const VSPACE_CONF_QUERY *pQuery)
{
    const VSPACE_LAYER_IMPL *row = VSpaceOpFind(type);
    return row != nullptr && pQuery != nullptr ? ConfigSearch(*row, *pQuery) : nullptr;
}

void VSpaceOpConfigFree(int type, void *pConfList)
{
    const VSPACE_LAYER_IMPL *row = VSpaceOpFind(type);
    // The null test lets callers pass on whatever VSpaceOpConfigGet returned.
    if (row != nullptr && row->confFree != nullptr && pConfList != nullptr) {
        row->confFree(pConfList);
    }
}

// One layer in the mask without a resize operation is enough for 0. HA together with SNAPSHOT_ORG
// gives 1, and adding FCACHE gives 0. A mask of 0 matches no row and gives 1.
int VSpaceOpIsResizable(int mask)
{
    for (int i = 0, count = vspace::RowCount(); i < count; ++i) {
        if ((vspace::Row(i).type & mask) != 0 && vspace::Row(i).resize == nullptr) {
            return 0;
        }
    }
    return 1;
}

// ---- Stacking ----

int VSpaceOpUnderDevGet(int type, const QLIBSZHASH *pHash, char *szBuf, int cbBuf)
{
    int index = vspace::RowIndex(type);
    // An unknown type is treated like the lowest row, so it gets the space's own device.
    const char *device = UnderDevice(index < 0 ? 0 : index, pHash);
    if (device == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to load [%s] for layer [%X]", VSPACE_KEY_SPACE, type);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    vspace::CopyOut(device, szBuf, cbBuf);
    return 0;
}

int VSpaceOpUnloadAbove(const char *szUUID, SPACE_INFO *pSpace, int type, const QLIBSZHASH *pHash,
                        int mode, char *szBuf, int cbBuf)
{
    if (szUUID == nullptr || pSpace == nullptr || pHash == nullptr) {
        return BadParameters();
    }
    // The space's own device is the answer when mode is not 1 and the layer has no value in the
    // hash.
    std::string device = pSpace->szDevPath;
    int index = vspace::RowIndex(type);
    // A type without a row has nothing above it.
    for (int i = vspace::RowCount() - 1; index >= 0 && i > index; --i) {
        // The walk starts at the top because a layer cannot be unloaded while another still lies
        // on it. The row of the given type itself is left alone.
        const VSPACE_LAYER_IMPL &row = vspace::Row(i);
        const char *value = vspace::ValueOf(pHash, row);
        if (value == nullptr) {
            continue;
        }
        VSPACE_OP_ARGS args{value, pSpace, {nullptr}};
        // A failure, which includes an empty unload slot, stops the walk at once. The buffer is
        // then not written, so the caller has no device to go on with.
        if (Unload(row, args) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to unload layer [%s] on [%s/%s]", row.szName,
                     pSpace->szDevPath, szUUID);
            QLIB_ERR_SET(QLIB_ERR_OPERATION);
            return -1;
        }
    }
    // Mode 1 asks for the device under the layer, where a new layer is to be built; other modes
    // ask for the layer's own device, if it has one.
    if (mode == 1) {
        char under[VSPACE_DEV_PATH_SIZE] = {};
        if (VSpaceOpUnderDevGet(type, pHash, under, sizeof under) != 0) {
            return -1;
        }
        device = under;
    } else if (const char *own =
                   index >= 0 ? vspace::ValueOf(pHash, vspace::Row(index)) : nullptr) {
        device = own;
    }
    vspace::CopyOut(device.c_str(), szBuf, cbBuf);
    return 0;
}

// Loads the layers above a type again, bottom up, each on the device the one before it produced.
// Starting from device A above HA, the origin loads on A and gives B, the cache loads on B and
// gives C, and C is what szBuf receives. Layers without an entry in the hash are passed over. For
// an unknown type the loop starts at the row count, so nothing is loaded and szDevPath itself
// comes back.
int VSpaceOpReloadAbove(int type, const char *szDevPath, const char *szUUID, SPACE_INFO *pSpace,
                        const QLIBSZHASH *pHash, char *szBuf, int cbBuf)
{
    if (szDevPath == nullptr || szUUID == nullptr || pSpace == nullptr || pHash == nullptr) {
        return BadParameters();
    }
    const int count = vspace::RowCount();
    const int index = vspace::RowIndex(type);
    std::string device = szDevPath;
    // One slot per row keeps the lists until all loading is over, since the configurations passed
    // to the loads were found in them.
    std::vector<void *> lists(static_cast<size_t>(count), nullptr);
    int result = 0;
    for (int i = index < 0 ? count : index + 1; i < count && result == 0; ++i) {
        const VSPACE_LAYER_IMPL &row = vspace::Row(i);
        if (vspace::ValueOf(pHash, row) == nullptr) {
            continue;
        }
        void *config = nullptr;
        lists[static_cast<size_t>(i)] = ConfigGet(row);
        if (lists[static_cast<size_t>(i)] != nullptr) {
            config = ConfigSearch(row, {pSpace, lists[static_cast<size_t>(i)]});
            // Not fatal: the load is still tried, with a null configuration, and the row decides
            // whether it can do without.
            if (config == nullptr) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to find config of [%s] on space [%s]", row.szName,
                         pSpace->szDevPath);
            }
        }
        char loaded[VSPACE_DEV_PATH_SIZE] = {};
        VSPACE_OP_ARGS args{device.c_str(), pSpace, {config}};
        // On failure device keeps the last layer that did load. If the origin gave B and the cache
        // then fails, the caller gets B along with -1.
        if (Load(row, args, loaded) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to load [%s] on [%s]", row.szName, device.c_str());
            QLIB_ERR_SET(QLIB_ERR_OPERATION);
            result = -1;
        } else {
            device = loaded;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (vspace::Row(i).confFree != nullptr) {
            // Unlike VSpaceOpConfigFree, this passes null lists too, for the rows passed over or
            // without a list, so a row's confFree must accept null.
            vspace::Row(i).confFree(lists[static_cast<size_t>(i)]);
        }
    }
    // The buffer is optional, and it is filled after a failed load as well.
    if (szBuf != nullptr && cbBuf >= 0) {
        vspace::CopyOut(device.c_str(), szBuf, cbBuf);
    }
    return result;
}

int VSpaceOpCreate(int type, const char *szDevPath, SPACE_INFO *pSpace, void *pConfig,
                   PQLIBSZHASH *ppHash, char *szBuf, int cbBuf)
{
    if (!HasOpArguments(szDevPath, pSpace, ppHash, szBuf, cbBuf)) {
        return BadParameters();
    }
    const VSPACE_LAYER_IMPL *row = VSpaceOpFind(type);
    if (row == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_UNKNOWN_TYPE);
        return -1;
    }
    char created[VSPACE_DEV_PATH_SIZE] = {};
    VSPACE_OP_ARGS args{szDevPath, pSpace, {pConfig}};
    int ret = Create(*row, args, created);
    // This catches a row with no create operation too, as its -99 is negative.
    if (ret < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create layer on device [%s] of space [%s], ret=%d",
                 szDevPath, pSpace->szDevPath, ret);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    // The hash is changed only once the device exists, so a failed create does not add the layer.
    // Just the hash in memory is updated; saving it to the file is left to the caller.
    if (QLIBCSzHashSetValue(ppHash, VSPACE_KEY_REFERENCE, pSpace->szSpacePath) < 0 ||
        QLIBCSzHashSetValue(ppHash, VSPACE_KEY_SPACE, pSpace->szDevPath) < 0 ||
        QLIBCSzHashSetValue(ppHash, row->szName, created) < 0) {
        return -1;
    }
    vspace::CopyOut(created, szBuf, cbBuf);
    return 0;
}

// Removes one layer and tells through szBuf which device the layers above should go back onto: the
// one beneath after success, or the layer's own szDevPath when it stays. Bad arguments are the
// exception, as nothing is written then.
int VSpaceOpDelete(int type, const char *szDevPath, SPACE_INFO *pSpace, PQLIBSZHASH *ppHash,
                   char *szBuf, int cbBuf)
{
    if (!HasOpArguments(szDevPath, pSpace, ppHash, szBuf, cbBuf)) {
        return BadParameters();
    }
    const VSPACE_LAYER_IMPL *row = VSpaceOpFind(type);
    if (row == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_UNKNOWN_TYPE);
        vspace::CopyOut(szDevPath, szBuf, cbBuf);
        return -1;
    }
    char under[VSPACE_DEV_PATH_SIZE] = {};
    if (VSpaceOpUnderDevGet(type, *ppHash, under, sizeof under) != 0) {
        vspace::CopyOut(szDevPath, szBuf, cbBuf);
        return -1;
    }
    VSPACE_OP_ARGS args{szDevPath, pSpace, {nullptr}};
    // The row gets both devices: its own as the main path and the one it lies on here.
    args.szUnderDevPath = under;
    if (Remove(*row, args) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to delete [%s] of [%s]", szDevPath, pSpace->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        vspace::CopyOut(szDevPath, szBuf, cbBuf);
        return -1;
    }
    // The entry goes only after the removal worked, so a layer that could not be removed stays on
    // record and is still found by later calls.
    QLIBCSzHashRemoveKey(*ppHash, row->szName);
    vspace::CopyOut(under, szBuf, cbBuf);
    return 0;
}

// Tells the layers named in mask that the space's path or RAID uuid changes. Rows without a change
// operation, HA and the origin among them, are skipped. A row that fails is logged and the
// remaining rows are still told, so the result is 0 in every case.
int VSpaceOpChange(SPACE_INFO *pSpace, int flags, const char *szNewSpacePath,
                   const char *szSpaceUUID, const char *szNewRaidUUID, int mask)
{
    VSPACE_CHANGE_ARGS args{flags, pSpace, szSpaceUUID, szNewRaidUUID, szNewSpacePath};
    for (int i = 0, count = vspace::RowCount(); i < count; ++i) {
        const VSPACE_LAYER_IMPL &row = vspace::Row(i);
        if ((row.type & mask) == 0 || row.change == nullptr) {
            continue;
        }
        if (row.change(&args) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to change on vspace [%s] of space [%s]", row.szName,
                     pSpace != nullptr ? pSpace->szSpacePath : "(null)");
        }
    }
    return 0;
}
