/*
 * Turns the kernel's mount table into records and matches their devices to disks.
 * ReadExtMountLines opens the table and ParseExtMountLines keeps the lines of the expected shape,
 * splitting each before unescaping its device and mount point. Callers then pick a disk's lines
 * with DeviceOfDisk and show the type through ShownFsType.
 */
#include "mount_lines.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "errno_keeper.h"
#include "line_reader.h"
#include "owned_ptr.h"
#include "qlib_err.h"

namespace kest::disks {

namespace {

// The kernel writes blanks, TABs, newlines and backslashes of a field as
// "\ooo".
std::string Unescape(const std::string &field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash, the first no higher than 3, so
        // that the value stays within 255. "\011" gives 1*8 + 1 = 9, a TAB.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            // Together with the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> Fields(const char *line)
{
    std::vector<std::string> fields;
    const char *p = line;
    while (*p != '\0') {
        p += strspn(p, " \t\n");
        size_t length = strcspn(p, " \t\n");
        if (length > 0) {
            fields.emplace_back(p, length);
        }
        p += length;
    }
    return fields;
}

}  // namespace

std::vector<ExtMountLine> ParseExtMountLines(FILE *table)
{
    std::vector<ExtMountLine> lines;
    kest::base::LineReader reader(table);
    for (std::string_view raw; reader.Next(&raw);) {
        // Fields reads up to a NUL, not to the end of the view, so the text from the reader must
        // be NUL-terminated.
        std::vector<std::string> fields = Fields(raw.data());
        if (fields.size() != 6 || fields[2] == "aufs") {
            continue;
        }
        lines.push_back({Unescape(fields[0]), Unescape(fields[1]), fields[2], fields[3]});
    }
    return lines;
}

bool ReadExtMountLines(std::vector<ExtMountLine> *lines)
{
    kest::base::UniqueFile table(fopen(kMountTable, "re"));
    if (!table) {
        // Made before the error is set, so that the caller can still read the errno of the failed
        // fopen.
        kest::base::ErrnoKeeper keep;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    *lines = ParseExtMountLines(table.get());
    return true;
}

bool DeviceOfDisk(const std::string &device, const char *disk, int *partNo)
{
    const std::string own = std::string("/dev/") + disk;
    // The empty name is refused because "/dev/" alone would be a prefix of every device path.
    if (disk[0] == '\0' || device.compare(0, own.size(), own) != 0) {
        return false;
    }
    std::string rest = device.substr(own.size());
    if (rest.empty()) {
        *partNo = -1;
        return true;
    }
    // The length limit keeps atoi in range, as 999999999 still fits an int. A remainder with a
    // letter, such as "a1" from "/dev/sdaa1" for disk "sda", belongs to another disk.
    if (rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *partNo = atoi(rest.c_str());
    return true;
}

std::string ShownFsType(const std::string &type)
{
    return type == "fuseblk" ? "ntfs" : type;
}

}  // namespace kest::disks
