/*
 * Answers 1 in every case; no setting is consulted.
 */
#include "wini.h"

int WINIIsEnableTrustDomain(void)
{
    return 1;
}
