/*
 * Frees the record together with its texts, which share its block.
 */
#include <cstdlib>

#include "kest_service_home.h"

void KESTServiceHomeCheckResultFree(KEST_HOME_CHECK_RESULT *pResult)
{
    free(pResult);
}
