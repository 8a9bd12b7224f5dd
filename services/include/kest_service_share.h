#ifndef KEST_SERVICES_SERVICE_SHARE_H
#define KEST_SERVICES_SERVICE_SHARE_H

// The eleven built-in services that keep their data on a data volume, each
// reached through a fixed link below "/var/services" that points at its data
// folder: a share of the service's name, or a folder "@<name>" (or
// "@database/<name>") on the volume's root. Reading a service's setting,
// placing a service on a volume (its share or folder, its data, its link),
// and the hooks of the share operations.

#include <stdint.h>

#include "kest_volume.h"
#include "qlib_defs.h"

#define KEST_SERVICES_DIR "/var/services"

// Service ids.
#define KEST_SERVICE_ID_WEB 1
#define KEST_SERVICE_ID_PHOTO 2
#define KEST_SERVICE_ID_NETBACKUP 3
#define KEST_SERVICE_ID_DOWNLOAD 4
#define KEST_SERVICE_ID_VIDEO 5
#define KEST_SERVICE_ID_MUSIC 6
#define KEST_SERVICE_ID_MYSQL 7
#define KEST_SERVICE_ID_SPOOL 8
#define KEST_SERVICE_ID_WATCHPOST 9
#define KEST_SERVICE_ID_HOMES 10
#define KEST_SERVICE_ID_PGSQL 11
#define KEST_SERVICE_ID_END 12

// Where a service keeps its data.
#define KEST_SERVICE_FOLDER 0           // "<volume>/@<name>"
#define KEST_SERVICE_SHARE 1            // the share of the service's name
#define KEST_SERVICE_DATABASE_FOLDER 2  // "<volume>/@database/<name>"

#define KEST_SERVICE_TEXT_SIZE 52
#define KEST_SERVICE_SHARE_PATH_SIZE 128

// One service: its row of the table, completed when read.
typedef struct KEST_SERVICE_SETTING {
    int32_t id;
    int32_t linked;  // 1 when the link points at an existing folder
    char name[KEST_SERVICE_TEXT_SIZE];
    char link_path[KEST_SERVICE_TEXT_SIZE];
    char run_key[KEST_SERVICE_TEXT_SIZE];           // the settings key that says it runs
    char link_target[KEST_SERVICE_TEXT_SIZE];       // read from the link
    char volume[KEST_SERVICE_TEXT_SIZE];            // of the link's target
    char share_path[KEST_SERVICE_SHARE_PATH_SIZE];  // the storage relative to a volume
    int32_t supported;
    int32_t share_type;    // KEST_SERVICE_FOLDER, _SHARE, _DATABASE_FOLDER
    int32_t table_flag;    // 1 for every service but the spool and homes
    int32_t volume_types;  // KEST_VOLUME_* bits it may go on
    int32_t excluded_fs;   // bits 1 << KEST_FS_* it may not go on
    int32_t external;      // 1 when volume is a USB or eSATA volume
} KEST_SERVICE_SETTING;

#ifdef __cplusplus
static_assert(__builtin_offsetof(KEST_SERVICE_SETTING, share_path) == 268 &&
                  __builtin_offsetof(KEST_SERVICE_SETTING, supported) == 396 &&
                  sizeof(KEST_SERVICE_SETTING) == 420,
              "KEST_SERVICE_SETTING fields in their order, without padding");
#endif

QLIB_BEGIN_DECLS

// Fills the setting of an id (1..11): 1 linked, 0 without link or with its
// folder missing, -1 (QLIB_ERR_BAD_PARAMETER for another id, or the link unreadable).
int KESTServiceSettingGet(int id, KEST_SERVICE_SETTING *pSetting);
// 1 when the model supports the service, 0 when not, -1.
int KESTServiceSupportGet(int id);
// The id of a service whose share the name (any case) is, when the model
// supports it; 0 for any other name (and for "homes").
int KESTServiceIdGet(const char *szName);
// Points the service's link at the target: 0 or -1.
int KESTServiceLinkSet(int id, const char *szTarget);
// Removes the service's link: 0, also when there is none, or -1.
int KESTServiceLinkRemove(int id);
// Reads a link into the target and the target's volume: 1 when the target
// is an existing folder, 0 without link or folder, -1.
int KESTServiceVolumeGetByLink(const char *szLink, char *szTarget, int cbTarget, char *szVolume,
                               int cbVolume);
// The volume of a share's path: 1 found, 0 not, -1 for bad arguments.
int KESTServiceVolumeGetByShare(const char *szShare, char *szVolume, int cbVolume);
// The volume of the list (null: every mounted volume of the service's
// types) that already holds the service's data: 1 found, 0 not, -1.
int KESTServiceDataSearch(const KESTVOLINFOLIST *pList, const KEST_SERVICE_SETTING *pSetting,
                          char *szVolume, int cbVolume);
// The volume the service should go on: 1 chosen, 0 none (QLIB_ERR_VOLUME_INFO), -1.
int KESTServiceNewVolumeDecide(const KESTVOLINFOLIST *pList, const KEST_SERVICE_SETTING *pSetting,
                               char *szVolume, int cbVolume);
// Places the service on a volume (its storage, its data, its link): 0 or -1.
int KESTServiceSet(int id, const char *szVolume);
// Moves a folder service's data to another volume: 0 or -1.
int KESTServiceVolumeChange(const KEST_SERVICE_SETTING *pSetting, const char *szNewVolume);
// 1 when the folder (below the old volume, in the parent when given) is
// larger than the new volume's free space, 0 when it fits, -1.
int CheckTargetFolderSize(const char *szFolder, const char *szParent, const char *szOldVolume,
                          const char *szNewVolume);
// Makes the service's share or folder at the path: 0 or -1.
int KESTServiceShareCreate(const KEST_SERVICE_SETTING *pSetting, const char *szPath);
// Removes the service's share, or its own data folder: 0 or -1.
int KESTServiceShareRemove(const KEST_SERVICE_SETTING *pSetting);
// The share hook of a rename or move: the old name's service loses its
// link, the new name's gets one to the new path. 0 (-1 for missing
// arguments).
int KESTServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath);
// Places the service of a name of the name table on its volume: 0 or -1.
int KESTServiceShareSetByName(const char *szName);
// The service's storage relative to a volume into the text: 0; the length
// it needs (QLIB_ERR_OUT_OF_MEMORY) when it does not fit; -1.
int KESTServiceSharePathGet(const KEST_SERVICE_SETTING *pSetting, char *szText, int cbText);
// 1 when the folder holds nothing but "." and "..", else 0 (QLIB_ERR_PATH_MISSING missing
// or no folder, QLIB_ERR_GENERAL unreadable, QLIB_ERR_BAD_PARAMETER empty path).
int KESTServiceFolderIsEmpty(const char *szPath);

QLIB_END_DECLS

#endif
