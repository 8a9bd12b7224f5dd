/*
 * Reloads the standard rules folder with the flag at 0.
 */
#include "kest_firewall.h"

int KESTFWRulesReloadDefault(void)
{
    const int flag = 0;
    return KESTFWRulesReload(KEST_FW_RULES_DIR, &flag);
}
