/*
 * Removes every section of the given name: the null hash makes FileModifySection drop header and
 * pairs and put nothing in their place.
 */
#include "file_modify_section.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileRemoveSection(const char *szFile, const char *szSection)
{
    if (szFile == nullptr || szSection == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return kest::core::FileModifySection(szFile, szSection, nullptr, nullptr, nullptr);
}
