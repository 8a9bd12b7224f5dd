#include "kest_nfs.h"

void KESTNFSDlClose(void)
{
    // Nothing was loaded (KESTNFSDlOpenFunc).
}
