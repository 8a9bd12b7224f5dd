#ifndef KEST_DISKS_DEVICE_TABLE_H
#define KEST_DISKS_DEVICE_TABLE_H

// The hot-plug tables /tmp/usbtab and /tmp/satatab: one line per device,
// whose first token (up to a blank, "=", TAB or the line end) is the kernel's
// device name.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "line_reader.h"

namespace kest::disks {

inline constexpr const char *kTableSeparators = " =\t\n";

// Calls take(name) for the device name of every line that has one of two
// characters or more, in file order, until take returns false. 0 at the
// file's end or when take stopped; -1 when reading failed (errno).
template <typename Take>
int ForEachTableName(FILE *table, Take take)
{
    base::LineReader lines(table);
    for (std::string_view line; lines.Next(&line);) {
        const char *start = line.data() + strspn(line.data(), kTableSeparators);
        size_t length = strcspn(start, kTableSeparators);
        if (length < 2) {
            continue;
        }
        std::string name(start, length);
        if (!take(name.c_str())) {
            break;
        }
    }
    return ferror(table) ? -1 : 0;
}

}  // namespace kest::disks

#endif
