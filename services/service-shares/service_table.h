#ifndef KEST_SERVICES_SERVICE_TABLE_H
#define KEST_SERVICES_SERVICE_TABLE_H

// The built-in services' table, the name table of the placing by name, and
// the tests on volumes that the placing and the data search share.

#include <string>

#include "kest_service_share.h"

namespace kest::services {

struct ServiceRow {
    int id;
    const char *name;
    const char *link;
    const char *runKey;
    int shareType;
    int volumeTypes;
    const char *supportKeys[3];  // any "yes" supports it; none: always
    int tableFlag;
    int excludedFs;
};

// The row of an id 1..11, null for another. On a model with
// "support_usb_volume" the rows are first turned to USB volumes on ext4.
ServiceRow *ServiceRowGet(int id);

// The id of a name of the name table ("printer" for the spool), compared
// exactly; 0 for another.
int ServiceNameTableId(const char *name);

// Whether a volume's file system is one the mask excludes.
bool FsExcluded(int excludedFs, int fsId);

// The volume of a link target: its parent folder, or the grandparent when
// the parent is "@database".
std::string TargetVolume(const std::string &target);

}  // namespace kest::services

#endif
