#ifndef KEST_STORAGE_VSPACE_H
#define KEST_STORAGE_VSPACE_H

// Virtual-space layers: up to three block devices stacked on a space's own
// device, bottom first a high-availability (DRBD) device, a device-mapper
// snapshot origin and an SSD cache. Which layers a space has is kept in one
// status file shared by every process, a line per space:
//
//   <space uuid>="SPACE:<device>,HA:<dev>,SNAPSHOT_ORG:<dev>,FCACHE:<dev>,REFERENCE:<space path>"
//
// under the flock of its lock file, with a copy archived after each change.
// In memory a space's line is a string hash of those items, plus "UUID" (the
// line's key) when it was read from the file.
//
// Each layer type is one row of an operation table; the primitives reach it
// through gpKestVSpaceLayers only, and the actions (create, delete, delete
// all, change all, can-do) through the primitives.

#include <stdio.h>

#include "kest_space.h"
#include "qlib_defs.h"
#include "qlib_szhash.h"
#include "shared_names.h"

// Layer types, bit values, in stacking order from the bottom: HA, SNAPSHOT_ORG,
// FCACHE. A layer mask ORs them.
#define VSPACE_TYPE_FCACHE 1
#define VSPACE_TYPE_SNAPSHOT_ORG 2
#define VSPACE_TYPE_HA 4
#define VSPACE_TYPE_ALL 7

#define VSPACE_LAYER_ARCHIVE_FILE "/etc/space/vspace_layer.conf"

// The hash keys besides the layer names.
#define VSPACE_KEY_SPACE "SPACE"          // the space's device path
#define VSPACE_KEY_REFERENCE "REFERENCE"  // its space path
#define VSPACE_KEY_UUID "UUID"            // the line's key, when read from the file

// Lock modes.
#define VSPACE_LOCK_SHARED 1
#define VSPACE_LOCK_EXCLUSIVE 2

// The flags of a change: a new space path, a new RAID uuid.
#define VSPACE_CHANGE_SPACE_PATH 1
#define VSPACE_CHANGE_RAID_UUID 2

// Actions of the can-do rule.
#define VSPACE_ACTION_CREATE 0
#define VSPACE_ACTION_DELETE 1
#define VSPACE_ACTION_RESIZE 11  // may every present layer be resized online?
#define VSPACE_ACTION_CHANGE_ALL 12

// Device paths and the buffers the operations fill.
#define VSPACE_DEV_PATH_SIZE 128

// What create, load, delete and unload get. Create and load: the device the
// layer goes on and its configuration; delete and unload: the layer's own
// device, and for delete the device below it.
typedef struct _VSPACE_OP_ARGS {
    const char *szDevPath;
    SPACE_INFO *pSpace;
    union {
        void *pConfig;
        const char *szUnderDevPath;
    };
} VSPACE_OP_ARGS;

// What resize and alive get: the space and a device (resize: the device
// below, at its new size; alive: the layer's).
typedef struct _VSPACE_DEV_ARGS {
    SPACE_INFO *pSpace;
    const char *szDevPath;
} VSPACE_DEV_ARGS;

typedef struct _VSPACE_CHANGE_ARGS {
    int flags;  // VSPACE_CHANGE_*
    SPACE_INFO *pSpace;
    const char *szSpaceUUID;
    const char *szNewRaidUUID;
    const char *szNewSpacePath;
} VSPACE_CHANGE_ARGS;

// Whether a layer may be used for a space and an action.
typedef struct _VSPACE_SUPPORT_QUERY {
    int spaceType;  // SPACE_TYPE_*
    void *pConfig;  // the space's configuration of the layer, or null
    int action;
    int create;  // 1 for the create action
} VSPACE_SUPPORT_QUERY;

// A configuration search: the space's configuration in a layer's list.
typedef struct _VSPACE_CONF_QUERY {
    const SPACE_INFO *pSpace;
    void *pConfList;
} VSPACE_CONF_QUERY;

// One row of the layer operation table; a null slot is an empty one. The
// results are 0 or more on success unless said.
typedef struct _VSPACE_LAYER_IMPL {
    int type;  // 0 ends the table
    const char *szName;
    // The new (loaded) layer's device into szOut.
    int (*create)(const VSPACE_OP_ARGS *pArgs, char *szOut, int cbOut);
    int (*remove)(const VSPACE_OP_ARGS *pArgs);
    int (*load)(const VSPACE_OP_ARGS *pArgs, char *szOut, int cbOut);
    int (*unload)(const VSPACE_OP_ARGS *pArgs);
    int (*change)(const VSPACE_CHANGE_ARGS *pArgs);
    int (*resize)(const VSPACE_DEV_ARGS *pArgs);
    // Sets *pAlive to 1 when the layer runs.
    int (*alive)(const VSPACE_DEV_ARGS *pArgs, int *pAlive);
    int (*init)(int value);
    // Non-zero when the layer may be used.
    int (*appliesTo)(const VSPACE_SUPPORT_QUERY *pQuery);
    // Non-zero when the system offers the layer.
    int (*supported)(void);
    // 1 when the space's configuration was found (into *ppConfig).
    int (*confSearch)(const VSPACE_CONF_QUERY *pQuery, void **ppConfig);
    void *(*confGet)(void);
    void (*confFree)(void *pConfList);
    // Unnamed: the SSD cache's answers 1; nothing calls it.
    int (*unnamed)(void);
} VSPACE_LAYER_IMPL;

// One pair of the layer configuration array, which ends with a pair of zeros.
typedef struct _VSPACE_CONF_ENTRY {
    int type;
    void *pConfList;
} VSPACE_CONF_ENTRY;

// Names a space for KESTVirtualSpaceLayerPathGet: by its space path when
// given, else by its device path.
typedef struct _VSPACE_PATH_QUERY {
    const char *szSpacePath;
    const char *szDevPath;
} VSPACE_PATH_QUERY;

// What KESTVirtualSpaceChangeAll carries into every layer.
typedef struct _VSPACE_CHANGE_ALL_ARGS {
    int flags;  // VSPACE_CHANGE_*, at least one
    SPACE_INFO *pSpace;
    const char *szNewSpacePath;
    const char *szNewRaidUUID;
    // Never called: changing all layers needs no layer handling.
    void (*pfnProgress)(void *pEvent);
} VSPACE_CHANGE_ALL_ARGS;

QLIB_BEGIN_DECLS

// The table the primitives use: rows in stacking order, ended by type 0.
// Tests aim it at rows of their own.
extern const VSPACE_LAYER_IMPL *gpKestVSpaceLayers;

// ---- The status file ----

// The status file and the lock file lie in /tmp: each is taken only as root's
// own file, judged through the descriptor that uses it; a write puts a fresh
// file of root's in the place of anything else there, which a read counts as
// no file.

// Takes the lock file's flock (VSPACE_LOCK_*), 201 attempts 50 ms apart; the
// handle is the lock file's stream. 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_LOCK_FAILED).
int KESTVirtualSpaceLayerLock(int mode, FILE **ppHandle);
// Releases a lock; an empty handle holds none.
void KESTVirtualSpaceLayerUnlock(FILE **ppHandle);
// The status file opened with an fopen mode under the exclusive lock, or null
// (no lock held then).
FILE *KESTVirtualSpaceLayerOpen(FILE **ppHandle, const char *szMode);
// Closes it, archives the file when it was open for writing, and releases
// the lock. 0, or -1 when the archive failed.
int KESTVirtualSpaceLayerClose(FILE *pFile, FILE **ppHandle);
// Copies the status file to the archive, which it replaces whole. 0, or -1
// (QLIB_ERR_OPERATION).
int KESTVirtualSpaceLayerArchive(void);

// Adds the items of an entry ("NAME:value,...") to the hash. 0, or -1: a
// piece without a colon fails the parse, the items before it stay.
int KESTVirtualSpaceLayerEntryParse(const char *szEntry, PQLIBSZHASH *ppHash);
// The entry of a hash (SPACE, the layers in table order, REFERENCE) as a heap
// string the caller frees; null for an empty hash or on failure.
char *KESTVirtualSpaceLayerEntryToStr(const QLIBSZHASH *pHash);
// Adds the items and "UUID" of the file's line whose SPACE is szDevPath to
// the hash. 0, or -1 (QLIB_ERR_NOT_FOUND no file or no line, QLIB_ERR_LOCK_FAILED).
int KESTVirtualSpaceLayerGet(const char *szFile, const char *szDevPath, PQLIBSZHASH *ppHash);
// Writes a space's line under szKey, or removes it when the hash holds only
// SPACE and REFERENCE; then archives. 0, or -1.
int KESTVirtualSpaceLayerSet(const char *szKey, const QLIBSZHASH *pHash);
// Removes the line of a key (a missing line is no failure), or with a null
// key the whole file; archives when asked. 0, or -1.
int KESTVirtualSpaceLayerDelete(const char *szKey, int archive);
// Resets the hash to the record of a space without layers. 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTVirtualSpaceLayerInit(const SPACE_INFO *pSpace, PQLIBSZHASH *ppHash);

// The space's uuid (a heap string) and layer hash, each when asked for. A
// space without a line gets the hash of Init. 0, or -1 (both cleared).
int KESTVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **ppUUID, PQLIBSZHASH *ppHash);
void KESTVirtualSpaceCommonInputFree(char *szUUID, PQLIBSZHASH pHash);

// The layer mask of a space: the types whose device is set. 0, or -1.
int KESTVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask);
// The device of one layer of a space. 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY,
// QLIB_ERR_OPERATION no file, QLIB_ERR_OPERATION_FAILED a broken line, QLIB_ERR_NOT_FOUND the space
// lacks the layer, QLIB_ERR_NO_SUCH_ENTRY no such space).
int KESTVirtualSpaceLayerPathGet(int type, const VSPACE_PATH_QUERY *pQuery, char *szBuf, int cbBuf);
// The SPACE value of the first line in which any item equals szText. 0, or
// -1 (QLIB_ERR_OUT_OF_MEMORY, QLIB_ERR_OPERATION, QLIB_ERR_NO_SUCH_ENTRY none).
int KESTVirtualSpaceLayerSpacePathGet(const char *szText, char *szBuf, int cbBuf);
// Fills the record's top-layer and snapshot-origin devices from the file.
// 0 (also for a space without a line), or -1.
int KESTVirtualSpaceInfoCheck(SPACE_INFO *pSpace);

// ---- Copies out of a layer hash ----

// The device of a layer. 0, or -1 when the hash lacks it.
int VSpaceOpLayerValueGet(const QLIBSZHASH *pHash, int type, char *szBuf, int cbBuf);
// The device of the topmost layer present (nothing copied without one). 0,
// or -1 for missing arguments.
int VSpaceOpTopLayerGet(const QLIBSZHASH *pHash, char *szBuf, int cbBuf);
// The record's top-layer and snapshot-origin devices from the hash. 0, or -1.
int VSpaceOpSpaceInfoFill(const QLIBSZHASH *pHash, SPACE_INFO *pSpace);

// ---- The operation table and stacking ----

const VSPACE_LAYER_IMPL *VSpaceOpFind(int type);
const char *VSpaceOpNameGet(int type);
// The type's configuration list (slot 11), or null.
void *VSpaceOpConfigGet(int type);
// The configuration found by slot 10, or null.
void *VSpaceOpConfigSearch(int type, const VSPACE_CONF_QUERY *pQuery);
void VSpaceOpConfigFree(int type, void *pConfList);
// 1 when every row of the mask can resize, else 0.
int VSpaceOpIsResizable(int mask);
// The device a layer of the type lies on: the nearest lower layer present,
// else the space's device. 0, or -1.
int VSpaceOpUnderDevGet(int type, const QLIBSZHASH *pHash, char *szBuf, int cbBuf);
// Unloads the layers above the type, top first, and gives the device a
// change of the type starts from: mode 1 the device under it, mode 2 its own.
int VSpaceOpUnloadAbove(const char *szUUID, SPACE_INFO *pSpace, int type, const QLIBSZHASH *pHash,
                        int mode, char *szBuf, int cbBuf);
// Loads the layers above the type onto szDevPath, bottom first, each on the
// one below; the top device into szBuf.
int VSpaceOpReloadAbove(int type, const char *szDevPath, const char *szUUID, SPACE_INFO *pSpace,
                        const QLIBSZHASH *pHash, char *szBuf, int cbBuf);
// Creates a layer on szDevPath and records it in the hash; its device into
// szBuf. 0, or -1 (QLIB_ERR_UNKNOWN_TYPE no row).
int VSpaceOpCreate(int type, const char *szDevPath, SPACE_INFO *pSpace, void *pConfig,
                   PQLIBSZHASH *ppHash, char *szBuf, int cbBuf);
// Deletes the layer whose device is szDevPath and strikes it from the hash;
// the device under it into szBuf (the layer's own after a failure).
int VSpaceOpDelete(int type, const char *szDevPath, SPACE_INFO *pSpace, PQLIBSZHASH *ppHash,
                   char *szBuf, int cbBuf);
// Passes a change to every row of the mask; failures are only logged. 0.
int VSpaceOpChange(SPACE_INFO *pSpace, int flags, const char *szNewSpacePath,
                   const char *szSpaceUUID, const char *szNewRaidUUID, int mask);

// Every row's type and configuration list, ended by a pair of zeros: the
// number of rows, or -1.
int KESTVirtualSpaceConfEnum(VSPACE_CONF_ENTRY **ppConf);
void KESTVirtualSpaceConfFree(VSPACE_CONF_ENTRY *pConf);

// ---- Actions ----

// 1 when the action may be done on the layer type of the space, 0 when not
// (error state set), -1 without a space; *pFlag (when given) says whether
// the action must deal with layers.
int KESTVirtualSpaceCanDo(const SPACE_INFO *pSpace, int action, int type, int *pFlag);
// Adds a layer; the space's top device into szBuf. 0, or -1.
int KESTVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConfig, char *szBuf, int cbBuf);
// Removes a layer; the new top device into szBuf. 0, or -1.
int KESTVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szBuf, int cbBuf);
// Removes every layer, top first, and the space's line; the space's device
// into szBuf. 0, or -1.
int KESTVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szBuf, int cbBuf);
// Carries a new space path or RAID uuid into every layer and the record. 0,
// or -1.
int KESTVirtualSpaceChangeAll(const VSPACE_CHANGE_ALL_ARGS *pArgs);

QLIB_END_DECLS

#endif
