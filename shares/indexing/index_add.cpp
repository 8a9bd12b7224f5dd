/*
 * Queues a media-index change without a tag, through KESTIndexAddEx.
 */
#include "kest_share_index.h"

int KESTIndexAdd(const char *szPath, const char *szPath2, int op)
{
    return KESTIndexAddEx(szPath, szPath2, op, nullptr, 0);
}
