// The layer operation table: one row per layer type, in stacking order, with
// the operations of the high-availability and snapshot-origin rows; the SSD
// cache's are in vspace_flash_cache.cpp.

#include <cstdio>
#include <string>

#include "kest_ha.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "space_snapshot_origin.h"
#include "ssd-cache/vspace_flash_cache.h"
#include "vspace_layer_file.h"

namespace origin = kest::storage::origin;
namespace fcache = kest::storage::fcache;

namespace {

// Returns -1 so that an operation can log, set the code and fail in one return statement.
int BadParameters()
{
    QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    return -1;
}

// ---- HA: the replicated device the high-availability library builds ----

// The library knows a space by its device path.
int HaName(const VSPACE_OP_ARGS *args, char *out, int size)
{
    // A negative answer alone counts as failure; the name itself arrives through out.
    if (KESTHADlDrbdNameGet(args->pSpace->szDevPath, out, size) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get drbd dev name for %s", args->pSpace->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}

// Builds the replicated device over szDevPath, then asks for its name in a second call, because
// the create call returns just a status. The name in out is the device the next layer up is put
// on.
int HaCreate(const VSPACE_OP_ARGS *args, char *out, int size)
{
    QLIB_LOG(LOG_DEBUG, "%s:%d HA_Create.");
    if (args == nullptr || args->pSpace == nullptr || out == nullptr ||
        args->szDevPath == nullptr) {
        return BadParameters();
    }
    if (KESTHADlSpaceCreate(args->pSpace->szDevPath, args->szDevPath) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to create drbd %s", args->pSpace->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return HaName(args, out, size);
}

// Needs the space alone, since the library finds the device by the space's path; szDevPath is not
// looked at. Unlike in HaCreate, a positive answer is a failure here as well.
int HaDelete(const VSPACE_OP_ARGS *args)
{
    QLIB_LOG(LOG_DEBUG, "%s:%d HA_Delete.");
    if (args == nullptr || args->pSpace == nullptr) {
        return BadParameters();
    }
    if (KESTHADlSpaceDelete(args->pSpace->szDevPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove drbd %s", args->pSpace->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}

// HaUnload leaves the device up, so loading has nothing to start and just reports the name again.
// The lower device must still be given, though its value is not used.
int HaLoad(const VSPACE_OP_ARGS *args, char *out, int size)
{
    QLIB_LOG(LOG_DEBUG, "%s:%d HA_Load.");
    if (args == nullptr || args->pSpace == nullptr || out == nullptr ||
        args->szDevPath == nullptr) {
        return BadParameters();
    }
    return HaName(args, out, size);
}

// The replicated device stays up while the layers above it change.
int HaUnload(const VSPACE_OP_ARGS *)
{
    QLIB_LOG(LOG_DEBUG, "%s:%d HA_UnLoad.");
    return 0;
}

// Takes two paths: the space's, by which the library knows the device, and szDevPath, the device
// passed along for the new size.
int HaResize(const VSPACE_DEV_ARGS *args)
{
    if (args == nullptr || args->pSpace == nullptr || args->szDevPath == nullptr) {
        return BadParameters();
    }
    if (KESTHADlSpaceExpandResize(args->pSpace->szDevPath, args->szDevPath) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to update size on %s", args->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}

// Gives no answer: it returns -1 and leaves the output value untouched, where OriginAlive returns
// 0 with a value.
int HaAlive(const VSPACE_DEV_ARGS *, int *)
{
    return -1;
}

// Decides by the space type alone; the configuration and action in the query play no part. A null
// query gives 0, which LayerUsable reads as a refusal, rather than -1.
int HaAppliesTo(const VSPACE_SUPPORT_QUERY *query)
{
    if (query == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return 0;
    }
    return query->spaceType == SPACE_TYPE_VOLUME || query->spaceType == SPACE_TYPE_ISCSI ? 1 : 0;
}

// ---- SNAPSHOT_ORG: the device-mapper snapshot origin of a volume ----

int OriginCreate(const VSPACE_OP_ARGS *args, char *out, int size)
{
    if (args == nullptr || args->szDevPath == nullptr || args->pSpace == nullptr) {
        return BadParameters();
    }
    // The table uses this function for load as well as create. origin::Create returns 0 at once
    // when the record already has an origin, so success does not always mean a device was made
    // just now.
    if (origin::Create(args->pSpace, args->szDevPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create snapshot-origin of %s is failed",
                 args->szDevPath);
        return -1;
    }
    // origin::Create returns just a status, so the name is worked out again from the space path:
    // "/volume3" gives "/dev/mapper/vol3-origin".
    std::string name = origin::MapperName(args->pSpace->szSpacePath);
    if (name.empty()) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::storage::vspace::CopyOut(("/dev/mapper/" + name).c_str(), out, size);
    return 0;
}

// Serves as the row's unload too, so the origin is really taken down whenever a layer below it
// changes. origin::Remove clears the record's field, and without that the later load would find
// the field set and create nothing.
int OriginRemove(const VSPACE_OP_ARGS *args)
{
    if (args == nullptr || args->pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (origin::Remove(args->pSpace) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove snapshot-origin %s", args->pSpace->szDevPath);
        return -1;
    }
    return 0;
}

// The device passed on is the one under the origin, as the reloaded table is built over it. A
// space whose record has no origin succeeds with nothing done.
int OriginResize(const VSPACE_DEV_ARGS *args)
{
    if (args == nullptr || args->pSpace == nullptr || args->szDevPath == nullptr) {
        return BadParameters();
    }
    if (origin::Resize(args->pSpace, args->szDevPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to update size on %s", args->szDevPath);
        return -1;
    }
    return 0;
}

// Reports 1 without looking at the device; the output pointer may be null.
int OriginAlive(const VSPACE_DEV_ARGS *, int *alive)
{
    if (alive != nullptr) {
        *alive = 1;
    }
    return 0;
}

// Values other than 1 and 2 do nothing. A repeated call is cheap once ModuleInit has left its
// marker, which makes it return early.
int OriginInit(int value)
{
    if (value == 1 || value == 2) {
        origin::ModuleInit();
    }
    return 0;
}

// Volumes only: the origin's name is made from a "/volume<N>" path, and MapperName has no name for
// other paths.
int OriginAppliesTo(const VSPACE_SUPPORT_QUERY *query)
{
    if (query == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return 0;
    }
    return query->spaceType == SPACE_TYPE_VOLUME ? 1 : 0;
}

int OriginSupported()
{
    // Both settings must be "yes", the defaults file being asked first. An answer other than 1
    // from either check counts as unsupported.
    return QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, "supportsnapshot", "yes", 0) == 1 &&
                   QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "enable_snapshot_origin", "yes", 0) == 1
               ? 1
               : 0;
}

// ---- Shared by the rows without configurations ----

int InitNothing(int)
{
    return 0;
}

// Search slot of a row without configurations. The 0 differs from the 1 that ConfigSearch takes as
// found, so the search yields null and the output is not written.
int NoConfig(const VSPACE_CONF_QUERY *, void **)
{
    return 0;
}

// A null list also makes VSpaceOpReloadAbove skip the search, and so the log line about a
// configuration it could not find.
void *NoConfigList()
{
    return nullptr;
}

// The slot is filled because the reload calls it for each row that has one, with a null list as
// well.
void FreeNothing(void *) {}

// ---- FCACHE: the SSD flash cache (vspace_flash_cache.h) ----

int CacheUnnamed()
{
    return 1;
}

// The order is the stacking order, bottom first: HA, then the snapshot origin, then the cache.
// Loops over row indexes rely on it to find what lies above or below, so a new row's position
// decides which device it is built on. The null resize of the cache row makes every stack
// containing it count as not resizable. The last row, of type 0, is an end mark and no layer.
const VSPACE_LAYER_IMPL kLayers[] = {
    {VSPACE_TYPE_HA, "HA", HaCreate, HaDelete, HaLoad, HaUnload, nullptr, HaResize, HaAlive,
     InitNothing, HaAppliesTo, KESTHAIsRunning, NoConfig, NoConfigList, FreeNothing, nullptr},
    {VSPACE_TYPE_SNAPSHOT_ORG, "SNAPSHOT_ORG", OriginCreate, OriginRemove, OriginCreate,
     OriginRemove, nullptr, OriginResize, OriginAlive, OriginInit, OriginAppliesTo, OriginSupported,
     NoConfig, NoConfigList, FreeNothing, nullptr},
    {VSPACE_TYPE_FCACHE, "FCACHE", fcache::Create, fcache::Remove, fcache::Load, fcache::Unload,
     fcache::Change, nullptr, fcache::Alive, InitNothing, fcache::AppliesTo, fcache::Supported,
     fcache::ConfSearch, fcache::ConfGet, fcache::ConfFree, CacheUnnamed},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The table itself is local to the unnamed namespace; this pointer is how other code reaches it.
const VSPACE_LAYER_IMPL *gpKestVSpaceLayers = kLayers;
