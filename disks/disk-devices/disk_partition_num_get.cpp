#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kest_disk.h"
#include "qlib_err.h"

// As a scan of "%<cbDisk-1>[^1-9]%d" reads the name: the disk part runs up to
// the first digit 1 to 9 (a "0" stays in it), cut to the buffer, and the
// number is read from where it ends.
int KESTDiskPartitionNumGet(const char *szName, char *szDisk, int cbDisk)
{
    if (szName == nullptr || szDisk == nullptr || cbDisk < 2 || szName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(szDisk, 0, static_cast<size_t>(cbDisk));
    size_t span = strcspn(szName, "123456789");
    if (span == 0) {
        return -1;
    }
    size_t taken = span < static_cast<size_t>(cbDisk - 1) ? span : static_cast<size_t>(cbDisk - 1);
    memcpy(szDisk, szName, taken);
    if (szName[taken] == '\0') {
        return 0;
    }
    char *end = nullptr;
    errno = 0;
    long number = strtol(szName + taken, &end, 10);
    if (end == szName + taken || errno == ERANGE || number > INT_MAX || number < INT_MIN) {
        return -1;
    }
    return static_cast<int>(number);
}
