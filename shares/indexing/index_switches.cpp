/*
 * Reads the model's yes-or-no settings that turn file and media indexing on. Each answer is kept
 * for the life of the process, so a changed setting shows only after a restart.
 */
#include "index_switches.h"

#include <strings.h>

#include "qlib_file.h"
#include "qlib_info.h"

namespace kest::shares::index {

namespace {

// A missing key counts as off, as does any value but "yes" in either case.
int Switch(const char *key)
{
    char value[16];
    return QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, key, value, sizeof value, 0) > 0 &&
                   strcasecmp(value, "yes") == 0
               ? 1
               : 0;
}

}  // namespace

bool FileIndexSupported()
{
    // -1 means not read yet.
    static int supported = -1;
    if (supported < 0) {
        supported = Switch("supportfileindex");
    }
    return supported == 1;
}

bool MediaIndexSupported()
{
    static int supported = -1;
    if (supported < 0) {
        // One of the four is enough, and reading stops at the first that is on.
        supported = Switch("supportphoto") || Switch("supportmediaservice") ||
                    Switch("supportreelhouse") || Switch("supportphotopersonal");
    }
    return supported == 1;
}

}  // namespace kest::shares::index
