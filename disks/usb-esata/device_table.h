#ifndef KEST_DISKS_DEVICE_TABLE_H
#define KEST_DISKS_DEVICE_TABLE_H

// The hot-plug tables /tmp/usbtab and /tmp/satatab: one line per device,
// whose first token (up to a blank, "=", TAB or the line end) is the kernel's
// device name.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kest::disks {

inline constexpr const char *kTableSeparators = " =\t\n";

// Calls take(name) for the device name of every line that has one of two
// characters or more, in file order, until take returns false. 0 at the
// file's end or when take stopped; -1 when reading failed (errno).
template <typename Take>
int ForEachTableName(FILE *table, Take take)
{
    char *line = nullptr;
    size_t room = 0;
    int result = 0;
    while (getline(&line, &room, table) >= 0) {
        char *name = line + strspn(line, kTableSeparators);
        size_t length = strcspn(name, kTableSeparators);
        if (length < 2) {
            continue;
        }
        name[length] = '\0';
        if (!take(static_cast<const char *>(name))) {
            break;
        }
    }
    if (ferror(table)) {
        result = -1;
    }
    free(line);
    return result;
}

}  // namespace kest::disks

#endif
