/*
 * Narrows the superblock probe to ext3 and ext4; HFS+ gives -1.
 */
#include "kest_fs.h"

int KESTGetExtTypeByDev(const char *szDevPath)
{
    int type = KESTFSSuperblockProbe(szDevPath);
    return type == KEST_FS_EXT3 || type == KEST_FS_EXT4 ? type : -1;
}
