/*
 * Keeps the marks of run-once steps in the system settings; a check result other than 1 counts as
 * not marked.
 */
#include "step_marks.h"

#include "qlib_file.h"
#include "qlib_info.h"

namespace kest::migration {

bool MarkedDone(const char *markKey)
{
    return QLIBCFileCheckKeyValue(QLIB_INFO_CONF, markKey, "yes", 0) == 1;
}

int MarkDone(const char *markKey)
{
    return QLIBCFileSetKeyValue(QLIB_INFO_CONF, markKey, "yes", QLIB_INFO_PAIR_FORMAT) < 0 ? -1 : 0;
}

}  // namespace kest::migration
