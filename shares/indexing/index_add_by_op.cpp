/*
 * Queues a media change by operation alone, sending file deletions as directory deletions ("D").
 */
#include "kest_share_index.h"

int KESTIndexAddByOp(const char *szPath, int op)
{
    int sent = op == KEST_INDEX_OP_DEL_FILE ? KEST_INDEX_OP_DEL_DIR : op;
    return KESTIndexAddEx(szPath, nullptr, sent, nullptr, 0);
}
