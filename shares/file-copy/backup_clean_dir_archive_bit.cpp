#include <cerrno>

#include "kest_file_copy.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "trust_note.h"

int KESTBackupCleanDirArchiveBit(const char *szDir)
{
    if (szDir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The folder itself, reached with no link followed that a user could
    // have laid: a folder swapped for a link keeps the bits of where it leads.
    kest::core::Folder folder;
    if (!kest::core::OpenTreeFolder(szDir, &folder)) {
        QLIB_LOG(LOG_ERR, "%s:%d opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // The folder's own bit, for the folder the backup took.
    kest::core::NoteUsersOwnFile(folder.Fd());
    PlatSmbFcntl(folder.Fd(), F_CLEARSMB_ARCHIVE);
    return 0;
}
