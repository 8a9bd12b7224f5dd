/*
 * Answers yes unconditionally, so the getters' exits for missing range support are not taken.
 */
#include "kest_firewall.h"

int KESTFWPortRangeEnabled(void)
{
    return 1;
}
