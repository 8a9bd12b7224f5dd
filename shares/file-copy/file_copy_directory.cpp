/*
 * Prepares a folder copy and hands it to DirectoryTree; a null path or a file system kind that
 * cannot be told ends it with -1 before anything is made. The plain entry passes the caller's
 * options on, while the fresh one overrides some in its own copy of them.
 */
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "metadata/ea_fs_kind.h"
#include "file_copy_steps.h"
#include "kest_file_copy.h"
#include "qlib_err.h"

namespace {

// A path inside a share of an internal volume ("/volume1/share/x") is
// one the share's file index may know.
bool InsideShare(const char *szPath)
{
    if (strncmp(szPath, "/volume", 7) != 0) {
        return false;
    }
    int components = 0;
    for (const char *at = szPath; *at != '\0'; ++at) {
        if (*at != '/' && (at == szPath || at[-1] == '/')) {
            ++components;
        }
    }
    // Repeated and trailing slashes add no component: "/volume1//share/" counts 2 and fails,
    // "/volume1/share/x" counts 3.
    return components >= 3;
}

}  // namespace

namespace kest::shares::copy {

namespace {

int CopyDirectory(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption, bool fresh,
                  CopiedFiles *copied, const core::Folder *into = nullptr)
{
    if (szSrc == nullptr || szDst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int srcType = FSTypeOf(szSrc);
    if (srcType < 0) {
        return -1;
    }
    // Asked of its folder, since szDst itself may not exist yet.
    int dstType = FSTypeOf(ea::FolderOf(szDst));
    if (dstType < 0) {
        return -1;
    }
    mode_t saved = umask(0);
    int rc = DirectoryTree(szSrc, szDst, pOption, srcType, dstType, InsideShare(szSrc) ? 1 : 0,
                           fresh, copied, into);
    umask(saved);
    return rc;
}

}  // namespace

int CopyDirectoryFresh(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                       CopiedFiles *copied, const core::Folder *into)
{
    // Files fail on an existing name; the walk refuses existing folders.
    KEST_COPY_OPTION option = Options(pOption);
    // With move at 0 the walk tries no rename and leaves the source in place.
    option.move = 0;
    option.overwrite = -1;
    option.pfnRename = nullptr;
    // The top folder szDst may exist already; fresh refuses existing ones only below it.
    return CopyDirectory(szSrc, szDst, &option, true, copied, into);
}

}  // namespace kest::shares::copy

int KESTFileCopyDirectory(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption)
{
    return kest::shares::copy::CopyDirectory(szSrc, szDst, pOption, false, nullptr);
}
