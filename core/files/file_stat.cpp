#include "qlib_stat.h"

#include "qlib_err.h"

namespace {

using StatCall = int (*)(const char *path, unsigned int flags, KESTSTAT *st);

bool IsUnset(const KESTTIMESPEC &t)
{
    return t.tv_sec == 0 || t.tv_sec == -1;
}

// True when a is strictly earlier than b.
bool Earlier(const KESTTIMESPEC &a, const KESTTIMESPEC &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// A file system without creation times: the earliest of the other times
// stands in for it (ties go to the modification, then the access time), and
// the earliest of change and modification time when that one is unset.
template <typename Restat>
int FillCreationTime(int flags, KESTSTAT *pSt, Restat restat)
{
    if (!(flags & KESTST_CRTIME) || !IsUnset(pSt->st_crtim)) {
        return 0;
    }
    KESTSTAT scratch;
    const KESTSTAT *times = pSt;
    if (!(flags & KESTST_STAT)) {
        if (restat(KESTST_STAT, &scratch) != 0) {
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            return -1;
        }
        times = &scratch;
    }
    KESTTIMESPEC q = Earlier(times->st_ctim, times->st_mtim) ? times->st_ctim : times->st_mtim;
    KESTTIMESPEC e = Earlier(q, times->st_atim) ? q : times->st_atim;
    pSt->st_crtim = IsUnset(e) ? q : e;
    return 0;
}

int PathStat(StatCall call, const char *szFilePath, int flags, KESTSTAT *pSt)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szFilePath, "((void *)0) != szFilePath", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != pSt, "((void *)0) != pSt", 0, -1);
    QLIB_ARG_CHECK_TEXT(!(flags & KESTST_IS_CASELESS), "!(flags & KESTST_IS_CASELESS)", flags, -1);
    if (call(szFilePath, static_cast<unsigned int>(flags), pSt) != 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return FillCreationTime(
        flags, pSt, [&](unsigned int again, KESTSTAT *st) { return call(szFilePath, again, st); });
}

}  // namespace

int QLIBCFileStat(const char *szFilePath, int flags, KESTSTAT *pSt)
{
    return PathStat(KESTStat, szFilePath, flags, pSt);
}

int QLIBCFileLStat(const char *szFilePath, int flags, KESTSTAT *pSt)
{
    return PathStat(KESTLStat, szFilePath, flags, pSt);
}

int QLIBCFileFStat(int fd, int flags, KESTSTAT *pSt)
{
    QLIB_ARG_CHECK_TEXT(0 <= fd, "0 <= fd", fd, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != pSt, "NULL != pSt", 0, -1);
    if (flags & KESTST_IS_CASELESS) {
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);  // a descriptor has no name to look up
        return -1;
    }
    if (KESTFStat(fd, static_cast<unsigned int>(flags), pSt) != 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return FillCreationTime(
        flags, pSt, [&](unsigned int again, KESTSTAT *st) { return KESTFStat(fd, again, st); });
}
