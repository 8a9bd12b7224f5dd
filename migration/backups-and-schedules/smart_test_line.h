#ifndef KEST_MIGRATION_SMART_TEST_LINE_H
#define KEST_MIGRATION_SMART_TEST_LINE_H

// A line of the old S.M.A.R.T. test list: disk, test type, weekday mask in
// hexadecimal (bit 0 Sunday) and hour:minute, separated by blanks or tabs.

#include <cstdint>

namespace kest::migration {

struct SmartTestLine {
    char szDisk[16];       // 1-15 letters and digits ("sda")
    char szType[16];       // 1-15 letters ("quick", "extend")
    uint32_t weekdayMask;  // 1-0x7F
    uint32_t hour;         // 0-23
    uint32_t minute;       // 0-59
};

// True with the fields of a line that holds exactly these five, each in its
// range; the values reach a root command and a JSON text, so nothing else
// passes.
bool SmartTestLineParse(const char *szLine, SmartTestLine *pTest);

}  // namespace kest::migration

#endif
