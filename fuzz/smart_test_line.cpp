// A line of the old S.M.A.R.T. test list: whatever passes must stay in the
// ranges and alphabets that its command and JSON texts rely on.

#include <cstdint>
#include <cstring>
#include <string>

#include "backups-and-schedules/smart_test_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    kest::migration::SmartTestLine test;
    if (!kest::migration::SmartTestLineParse(line.c_str(), &test)) {
        return 0;
    }
    const size_t disk = strnlen(test.szDisk, sizeof test.szDisk);
    const size_t type = strnlen(test.szType, sizeof test.szType);
    if (disk == 0 || disk >= sizeof test.szDisk || type == 0 || type >= sizeof test.szType ||
        strspn(test.szDisk, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") !=
            disk ||
        strspn(test.szType, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != type ||
        test.weekdayMask == 0 || test.weekdayMask > 0x7F || test.hour > 23 || test.minute > 59) {
        __builtin_trap();
    }
    return 0;
}
