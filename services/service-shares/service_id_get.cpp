#include <strings.h>

#include "kest_service_share.h"
#include "qlib_err.h"

int KESTServiceIdGet(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The services that keep their data in a share of their name.
    static const struct {
        const char *name;
        int id;
    } kShareServices[] = {
        {"web", KEST_SERVICE_ID_WEB},
        {"photo", KEST_SERVICE_ID_PHOTO},
        {"NetBackup", KEST_SERVICE_ID_NETBACKUP},
        {"video", KEST_SERVICE_ID_VIDEO},
        {"music", KEST_SERVICE_ID_MUSIC},
        {"watchpost", KEST_SERVICE_ID_WATCHPOST},
        {"homes", KEST_SERVICE_ID_HOMES},
    };
    for (const auto &service : kShareServices) {
        if (strcasecmp(service.name, szName) == 0) {
            // homes has no support key: it never answers here.
            return KESTServiceSupportGet(service.id) == 1 ? service.id : 0;
        }
    }
    return 0;
}
