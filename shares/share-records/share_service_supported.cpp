/*
 * Answers whether a service is supported, from "yes" values in the defaults file. Each answer is
 * kept in the kinds table after the first request, so a later change to the file goes unseen for
 * the life of the process.
 */
#include <strings.h>

#include "kest_share.h"
#include "qlib_file.h"
#include "qlib_info.h"

namespace {

struct Kind {
    int kind;
    const char *key;
    int cached;  // -1 until asked
};

Kind kinds[] = {
    {KEST_SHARE_SERVICE_WEB, "supportweb", -1},
    {KEST_SHARE_SERVICE_PHOTO, "supportphoto", -1},
    {KEST_SHARE_SERVICE_MEDIA, "supportmediaservice", -1},
    {KEST_SHARE_SERVICE_NETBKP, "netbkp", -1},
    {KEST_SHARE_SERVICE_WATCHPOST, "supportwatchpost", -1},
    {KEST_SHARE_SERVICE_ITUNES, "supportitunes", -1},
};

}  // namespace

int KESTShareServiceSupported(int kind)
{
    for (Kind &entry : kinds) {
        if (entry.kind != kind) {
            continue;
        }
        if (entry.cached < 0) {
            char value[8];
            // A missing key or a failed read is also stored as 0 and not tried again.
            entry.cached = QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, entry.key, value,
                                                sizeof value, 0) > 0 &&
                                   strcasecmp(value, "yes") == 0
                               ? 1
                               : 0;
        }
        return entry.cached;
    }
    // A kind that is not in the table counts as unsupported.
    return 0;
}
