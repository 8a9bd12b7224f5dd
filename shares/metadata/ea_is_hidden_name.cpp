/*
 * Answers 0 by first character, absolute paths included, before EAIsHiddenDir searches its list.
 */
#include "kest_ea.h"

int EAIsHiddenName(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    if (szName[0] != '.' && szName[0] != '@') {
        return 0;
    }
    return EAIsHiddenDir(szName);
}
