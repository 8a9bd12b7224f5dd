/*
 * Replaces the header and pairs of every section of a name with a new header and the hash's pairs,
 * once name, format and pairs have passed their checks.
 */
#include "file_lines.h"
#include "file_modify_section.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName,
                        const QLIBSZHASH *pHash, const char *szFormat)
{
    if (szFile == nullptr || szSection == nullptr || pHash == nullptr ||
        kest::core::HasLineBreak(szNewName) || !QLIBIFileCheckFormat(szFormat)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Checked before the rewrite starts, so a bad pair leaves the file alone; empty keys are
    // refused too.
    if (kest::core::CheckHashPairs(pHash) < 0) {
        return -1;
    }
    return kest::core::FileModifySection(
        szFile, szSection, szNewName != nullptr ? szNewName : szSection, pHash, szFormat);
}
