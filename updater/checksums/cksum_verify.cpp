/*
 * Refuses a null or empty directory, then passes on KESTCksumVerifyList's result.
 */
#include "updt_cksum_list.h"

int KESTCksumVerify(const char *directory)
{
    if (directory == nullptr || directory[0] == '\0') {
        return KEST_CKSUM_ERR_NO_DIRECTORY;
    }
    return KESTCksumVerifyList(directory, 0);
}
