#include <cstring>

#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "wini.h"

namespace {

// A stored text that begins "start" or "success" (the empty text too) is no
// error: the next error may take its place.
bool NoErrorYet(const char *stored)
{
    size_t length = strlen(stored);
    return strncmp(stored, "start", length) == 0 || strncmp(stored, "success", length) == 0;
}

}  // namespace

int WINIState1Set(const char *szStep, const char *szMessage)
{
    QLIB_ARG_CHECK(NULL != szStep, 0, -1);
    QLIB_ARG_CHECK(NULL != szMessage, 0, -1);
    using kest::services::domain::kStateFile;
    if (QLIBCFileSetKeyValue(kStateFile, szStep, szMessage, nullptr) < 0) {
        return -1;
    }
    char stored[1024] = "";
    int found = QLIBCFileGetKeyValue(kStateFile, "winstate_error", stored, sizeof stored, 0);
    if (found < 0 || (found > 0 && !NoErrorYet(stored))) {
        return 0;
    }
    if (QLIBCFileSetKeyValue(kStateFile, "winstate_func", szStep, nullptr) < 0 ||
        QLIBCFileSetKeyValue(kStateFile, "winstate_error", szMessage, nullptr) < 0) {
        return -1;
    }
    return 0;
}
