#include "md_names.h"

#include <cstdio>
#include <cstring>

#include "kest_disk.h"

namespace kest::storage {

bool MdNumberOf(const char *path, int *number)
{
    return path != nullptr && sscanf(path, "/dev/md%d", number) == 1;
}

bool BareDiskOf(const char *name, char (&disk)[64])
{
    if (KESTDiskPartitionNumRemove(name, disk, sizeof disk) != 0) {
        return false;
    }
    if (strncmp(disk, "/dev/", 5) == 0) {
        memmove(disk, disk + 5, strlen(disk + 5) + 1);
    }
    return true;
}

}  // namespace kest::storage
