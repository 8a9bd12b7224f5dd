#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "ea_at.h"
#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace kest::shares::ea {

int CopyStreamAt(const Place &from, const Place &to, const char *stream, int blMove)
{
    // Without a stream there is nothing to copy, and no folder to make.
    core::Folder fromEaDir;
    const std::string name = from.StreamName(stream);
    int there = from.EaDir(&fromEaDir);
    if (there == 0 || (there == 1 && !Has(fromEaDir, name))) {
        return 0;
    }
    const std::string shown = from.Path() + " " + stream;
    core::Folder toEaDir;
    if (there < 0 || PrepareDirAt(to, KEST_EA_TYPE_STREAM, &toEaDir) != 0) {
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Failed to cp -f %s %s. %m", QLIB_ERR_ARGS,
                 shown.c_str(), to.Path().c_str());
        return -1;
    }
    // The copy takes the place of what the destination had whole, synced
    // when the source goes: the moved stream goes only once its copy is on
    // the destination's medium, and only while it is what was copied.
    struct stat read;
    core::FileCopyAt how;
    how.keepOwner = false;
    how.sync = blMove != 0;
    how.read = &read;
    if (!core::CopyFileAt(fromEaDir, name.c_str(), toEaDir, to.StreamName(stream).c_str(), how)) {
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Failed to cp -f %s %s. %m", QLIB_ERR_ARGS,
                 shown.c_str(), to.Path().c_str());
        return -1;
    }
    if (blMove && !core::RemoveFileAsRead(fromEaDir, name.c_str(), read) && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace kest::shares::ea

int EACopyStreamFile(const char *szSrc, const char *szDst, const char *szStream, int blMove)
{
    if (szSrc == nullptr || szDst == nullptr || szStream == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char from[KEST_EA_PATH_MAX];
    char to[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_STREAM, szSrc, szStream, from, sizeof from) != 0 ||
        EAPath(KEST_EA_TYPE_STREAM, szDst, szStream, to, sizeof to) != 0) {
        return -1;
    }
    kest::shares::ea::Place source;
    kest::shares::ea::Place destination;
    kest::core::Folder eaDir;
    if (!source.Open(szSrc)) {
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    }
    // Without a stream there is no destination to reach.
    int there = source.EaDir(&eaDir);
    if (there == 0 || (there == 1 && !kest::shares::ea::Has(eaDir, source.StreamName(szStream)))) {
        return 0;
    }
    if (!destination.Open(szDst)) {
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        return -1;
    }
    return kest::shares::ea::CopyStreamAt(source, destination, szStream, blMove);
}
