/*
 * Gets two sources into a fixed order by calling KESTLDAPNssSet, which can only append or remove.
 */
#include "nss_order.h"

#include <initializer_list>

#include "kest_nss.h"

namespace kest::services {

int NssOrderSet(const char *first, const char *second, int enable)
{
    // Enabling ldap before winbind turns "files winbind" into "files", "files ldap" and then
    // "files ldap winbind".
    const struct {
        const char *source;
        int enable;
        bool run;
    } steps[] = {
        {second, 0, true},
        {first, enable, true},
        {second, 1, enable == 1},
    };
    for (const auto &step : steps) {
        for (const char *database : {"passwd", "shadow", "group"}) {
            if (step.run && KESTLDAPNssSet(database, step.source, step.enable) != 0) {
                // Edits made by earlier steps stay in the file.
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace kest::services
