/*
 * Fetches version fields as text from a key-value file and turns them into the numbers of a
 * version record. ReadVersionFields must succeed first, as FillVersionRecord converts whatever the
 * values hold.
 */
#include "version_fields.h"

#include <cstdio>
#include <cstdlib>

#include "qlib_file.h"
#include "qlib_log.h"

namespace kest::updt {

bool ReadVersionFields(const char *szFile, VersionField *fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        VersionField &field = fields[i];
        // The limit never exceeds the value buffer, even if a table entry asks for more.
        int size = field.size < static_cast<int>(sizeof(field.value))
                       ? field.size
                       : static_cast<int>(sizeof(field.value));
        if (QLIBCFileGetKeyValue(szFile, field.key, field.value, size, 0) <= 0) {
            if (field.failure) {
                QLIBCLog(LOG_ERR, field.failure, QLIB_SOURCE_FILE, __LINE__, szFile);
            }
            return false;
        }
    }
    return true;
}

bool FillVersionRecord(UPDT_VERSION_INFO *pInfo, const char *szUnique, const VersionField *fields)
{
    snprintf(pInfo->szUnique, sizeof(pInfo->szUnique), "%s", szUnique);
    pInfo->major = static_cast<int>(strtol(fields[0].value, nullptr, 10));
    pInfo->minor = static_cast<int>(strtol(fields[1].value, nullptr, 10));
    // Version 4.3 becomes 403. The remainder keeps a minor of 100 or more from spilling into the
    // major part: 5.100 gives 500, not 600.
    pInfo->version = pInfo->major * 100 + pInfo->minor % 100;
    pInfo->buildPhase = static_cast<int>(strtol(fields[2].value, nullptr, 10));
    pInfo->build = static_cast<int>(strtol(fields[3].value, nullptr, 10));
    // Text that is no number converts to 0 and fails here, but the record has been filled by then.
    return pInfo->build != 0 && pInfo->version > 99;
}

}  // namespace kest::updt
