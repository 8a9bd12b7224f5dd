// The file calls the trust checker judges (trust_check.h), taken over from
// the C library in every native test program (the linker takes this file's
// for the C library's): each is judged, then passed on. Renames and removals
// are step_cut.cpp's, which judges them too. Each name is defined under the
// C library's own symbol and its 64-bit one, as the headers name either.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include "support/harness/trust_check.h"

namespace {

using kest::test::trust::JudgeChange;
using kest::test::trust::JudgePath;
using kest::test::trust::JudgeWrite;
using kest::test::trust::LastName;
using kest::test::trust::NoteOpened;

// RTLD_NEXT looks only in the objects loaded after the one holding this code, so it finds the C
// library's function. An ordinary lookup of "open" would find the replacement below, which would
// then call itself without end.
template <typename Function>
Function Real(Function &slot, const char *name)
{
    // The slot is a static of the calling wrapper (see KEST_REAL), so each symbol keeps its own
    // pointer and later calls skip dlsym.
    if (slot == nullptr) {
        slot = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    }
    return slot;
}

// The C library's function of this name, found once.
#define KEST_REAL(type, name)          \
    static type real_##name = nullptr; \
    type next = Real(real_##name, #name)

// Tells the judge whether open would go through a symbolic link at the end of the path, since the
// file reached differs: with kFollows it is the link's target, with kNamesIt the name itself.
LastName OpenLast(int flags)
{
    // Both bits must be set for the second test, as O_EXCL stops at a link only together with
    // O_CREAT. So O_CREAT | O_WRONLY gives kFollows, O_CREAT | O_EXCL | O_WRONLY gives kNamesIt,
    // and O_NOFOLLOW gives kNamesIt with or without O_CREAT.
    return (flags & O_NOFOLLOW) != 0 || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)
               ? LastName::kNamesIt
               : LastName::kFollows;
}

// The same question for the calls that take AT_ flags. The caller passes what holds without
// AT_SYMLINK_NOFOLLOW. Calls that change the entry itself choose their value on their own, because
// they need kChanges where this gives kNamesIt.
LastName AtLast(int flags, LastName follows)
{
    return (flags & AT_SYMLINK_NOFOLLOW) != 0 ? LastName::kNamesIt : follows;
}

// Reads the optional third argument of open and openat. It may be read only when the flags say the
// caller passed one: va_arg on an absent argument is undefined. Without it the mode is 0, which
// open ignores when it creates nothing.
mode_t OpenMode(int flags, va_list args)
{
    // O_TMPFILE is more than one bit and includes O_DIRECTORY, so it is compared whole. A plain
    // test for a nonzero result would take an O_DIRECTORY open for one that carries a mode.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(args, int))
               : 0;
}

// Turns a stdio mode string into the open flags it stands for, so that streams can be judged and
// noted like descriptors. The callers use the access bits to tell whether the stream can write.
int FopenFlags(const char *mode)
{
    // A null mode counts as read-only here, which keeps strchr below from being given a null
    // pointer. "r" and "rb" give O_RDONLY, "r+" and "rb+" give O_RDWR.
    if (mode == nullptr || mode[0] == 'r') {
        return mode != nullptr && strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY;
    }
    // Every first letter but r creates the file. "w" gives O_WRONLY | O_CREAT | O_TRUNC, "a+"
    // gives O_RDWR | O_CREAT | O_APPEND, and "wx" adds O_EXCL to the flags of "w".
    return (strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY) | O_CREAT |
           (mode[0] == 'w' ? O_TRUNC : O_APPEND) | (strchr(mode, 'x') != nullptr ? O_EXCL : 0);
}

using OpenFn = int (*)(const char *, int, ...);
using OpenAtFn = int (*)(int, const char *, int, ...);
using CreatFn = int (*)(const char *, mode_t);
using FopenFn = FILE *(*)(const char *, const char *);
using FdopenFn = FILE *(*)(int, const char *);
using OpendirFn = DIR *(*)(const char *);
using StatFn = int (*)(const char *, struct stat *);
using StatAtFn = int (*)(int, const char *, struct stat *, int);
using StatxFn = int (*)(int, const char *, int, unsigned, struct statx *);
using ModeFn = int (*)(const char *, mode_t);
using ModeAtFn = int (*)(int, const char *, mode_t, int);
using OwnFn = int (*)(const char *, uid_t, gid_t);
using OwnAtFn = int (*)(int, const char *, uid_t, gid_t, int);
using SetXattrFn = int (*)(const char *, const char *, const void *, size_t, int);
using GetXattrFn = ssize_t (*)(const char *, const char *, void *, size_t);
using ListXattrFn = ssize_t (*)(const char *, char *, size_t);
using RemoveXattrFn = int (*)(const char *, const char *);
using FsetXattrFn = int (*)(int, const char *, const void *, size_t, int);
using FremoveXattrFn = int (*)(int, const char *);
using TruncateFn = int (*)(const char *, off_t);
using FtruncateFn = int (*)(int, off_t);
using UtimensatFn = int (*)(int, const char *, const struct timespec *, int);
using FutimensFn = int (*)(int, const struct timespec *);
using UtimesFn = int (*)(const char *, const struct timeval *);
using UtimeFn = int (*)(const char *, const struct utimbuf *);
using MkdirFn = int (*)(const char *, mode_t);
using MkdirAtFn = int (*)(int, const char *, mode_t);
using PathFn = int (*)(const char *);
using TwoPathsFn = int (*)(const char *, const char *);
using LinkAtFn = int (*)(int, const char *, int, const char *, int);
using SymlinkAtFn = int (*)(const char *, int, const char *);
using MountFn = int (*)(const char *, const char *, const char *, unsigned long, const void *);
using NftwFn = int (*)(const char *, int (*)(const char *, const struct stat *, int, struct FTW *),
                       int, int);
using FchmodFn = int (*)(int, mode_t);
using FchownFn = int (*)(int, uid_t, gid_t);
using WriteFn = ssize_t (*)(int, const void *, size_t);
using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);
using WritevFn = ssize_t (*)(int, const struct iovec *, int);
using FallocateFn = int (*)(int, int, off_t, off_t);
using CloseFn = int (*)(int);
using MkstempFn = int (*)(char *);
using MkostempFn = int (*)(char *, int);
using MkstempsFn = int (*)(char *, int);
using MkdtempFn = char *(*)(char *);

// The common path of open, creat and their 64-bit twins: judge the path, make the call, note the
// descriptor. The caller's address comes in as from, because a return address taken here would
// point into the wrapper and not into the code that made the call.
int OpenPath(OpenFn next, const char *call, const char *path, int flags, mode_t mode, void *from)
{
    // This has to come before the call: the open may create or truncate the file, and the judge
    // would then see the state after it.
    JudgePath(call, AT_FDCWD, path, OpenLast(flags), from);
    // The mode is passed on each time, also as 0. Extra variadic arguments do no harm when the
    // flags do not ask for them.
    int fd = next(path, flags, mode);
    // The descriptor is known only now. A failed open is handed over too, as -1, with the flags
    // the caller gave.
    NoteOpened(call, fd, flags, from);
    return fd;
}

// As OpenPath, but a relative path starts at the folder descriptor, so the judge gets that instead
// of AT_FDCWD.
int OpenAtPath(OpenAtFn next, int folder, const char *path, int flags, mode_t mode, void *from)
{
    JudgePath("openat", folder, path, OpenLast(flags), from);
    int fd = next(folder, path, flags, mode);
    NoteOpened("openat", fd, flags, from);
    return fd;
}

// Judges a stream's open in three steps: the path before the call, the new descriptor after it,
// and at once its writing, if the mode allows any.
FILE *FopenPath(FopenFn next, const char *path, const char *mode, void *from)
{
    JudgePath("fopen", AT_FDCWD, path, LastName::kFollows, from);
    FILE *file = next(path, mode);
    // Unlike in OpenPath, a failure is not noted at all: fileno needs a stream.
    if (file != nullptr) {
        // The C library has parsed the mode by itself; these flags serve only the note and the
        // test for writing.
        int flags = FopenFlags(mode);
        NoteOpened("fopen", fileno(file), flags, from);
        if ((flags & O_ACCMODE) != O_RDONLY) {
            // A FILE writes past the calls taken over: its open is its write.
            JudgeWrite("fopen", fileno(file), from);
        }
    }
    return file;
}

// Notes the descriptor of a temporary and hands it on, so that a wrapper can return the result in
// one expression. A failed call's -1 passes through the same way.
int MakeTemp(int fd, void *)
{
    kest::test::trust::NoteMade(fd);
    return fd;
}

}  // namespace

// A macro and not a function, so that it is expanded in the wrapper itself: level 0 is then the
// address the wrapper returns to, in the code that called open, stat or the like.
#define KEST_FROM __builtin_return_address(0)

extern "C" {

// The assembler label makes the linker see this function as "open", while its C++ name differs
// from the one fcntl.h declares. The label has to stand on a declaration before the definition,
// hence the pair for each wrapper. A label that is left out or misspelt leaves the C library's
// function in use, with no error.
int KestTrustOpen(const char *path, int flags, ...) __asm__("open");
int KestTrustOpen(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    // The variadic argument is read here, before anything else is called, and args is not used
    // again after OpenMode has taken from it.
    mode_t mode = OpenMode(flags, args);
    va_end(args);
    KEST_REAL(OpenFn, open);
    return OpenPath(next, "open", path, flags, mode, KEST_FROM);
}

// Code built for 64-bit file offsets is linked to this symbol. It is judged under the name "open"
// as well, so the same source line is named alike either way, but the call goes on to the C
// library's open64.
int KestTrustOpen64(const char *path, int flags, ...) __asm__("open64");
int KestTrustOpen64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = OpenMode(flags, args);
    va_end(args);
    KEST_REAL(OpenFn, open64);
    return OpenPath(next, "open", path, flags, mode, KEST_FROM);
}

// Has its own helper, since the folder descriptor has to reach both the judge and the C library.
int KestTrustOpenAt(int folder, const char *path, int flags, ...) __asm__("openat");
int KestTrustOpenAt(int folder, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = OpenMode(flags, args);
    va_end(args);
    KEST_REAL(OpenAtFn, openat);
    return OpenAtPath(next, folder, path, flags, mode, KEST_FROM);
}

// The twin of openat for 64-bit offsets, judged as "openat" and passed on to openat64.
int KestTrustOpenAt64(int folder, const char *path, int flags, ...) __asm__("openat64");
int KestTrustOpenAt64(int folder, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = OpenMode(flags, args);
    va_end(args);
    KEST_REAL(OpenAtFn, openat64);
    return OpenAtPath(next, folder, path, flags, mode, KEST_FROM);
}

// creat has no flags argument, so the ones it implies are spelt out for the judge and the note.
int KestTrustCreat(const char *path, mode_t mode) __asm__("creat");
int KestTrustCreat(const char *path, mode_t mode)
{
    KEST_REAL(OpenFn, open);
    // Passed on to the C library's open, which does the same as creat with these three flags, so
    // that OpenPath serves here too. The judge still gets the name the caller used. O_EXCL is not
    // among the flags, so a link at the end of the path is followed.
    return OpenPath(next, "creat", path, O_CREAT | O_WRONLY | O_TRUNC, mode, KEST_FROM);
}

// As creat, passed on to open64.
int KestTrustCreat64(const char *path, mode_t mode) __asm__("creat64");
int KestTrustCreat64(const char *path, mode_t mode)
{
    KEST_REAL(OpenFn, open64);
    return OpenPath(next, "creat", path, O_CREAT | O_WRONLY | O_TRUNC, mode, KEST_FROM);
}

// The C library opens the file of a stream from within, not through the open above, so the stream
// needs its own judgement here.
FILE *KestTrustFopen(const char *path, const char *mode) __asm__("fopen");
FILE *KestTrustFopen(const char *path, const char *mode)
{
    KEST_REAL(FopenFn, fopen);
    return FopenPath(next, path, mode, KEST_FROM);
}

// Judged as "fopen"; only the function called in the end differs.
FILE *KestTrustFopen64(const char *path, const char *mode) __asm__("fopen64");
FILE *KestTrustFopen64(const char *path, const char *mode)
{
    KEST_REAL(FopenFn, fopen64);
    return FopenPath(next, path, mode, KEST_FROM);
}

// The descriptor exists already and was noted when it was opened, so no path is judged and nothing
// is noted again.
FILE *KestTrustFdopen(int fd, const char *mode) __asm__("fdopen");
FILE *KestTrustFdopen(int fd, const char *mode)
{
    KEST_REAL(FdopenFn, fdopen);
    // The last moment to judge the stream's writes, as its flushes do not come through write
    // below. "r" passes without a judgement; "r+", "w" and "a" are judged, whatever is written
    // later.
    if ((FopenFlags(mode) & O_ACCMODE) != O_RDONLY) {
        JudgeWrite("fdopen", fd, KEST_FROM);
    }
    return next(fd, mode);
}

// Opening a folder to list it follows a link at the end of the path. The result is a DIR, and its
// descriptor is not noted.
DIR *KestTrustOpendir(const char *path) __asm__("opendir");
DIR *KestTrustOpendir(const char *path)
{
    KEST_REAL(OpendirFn, opendir);
    JudgePath("opendir", AT_FDCWD, path, LastName::kFollows, KEST_FROM);
    return next(path);
}

// The stat family.
#define KEST_STAT(symbol, cname, call, last)                       \
    int cname(const char *path, struct stat *st) __asm__(#symbol); \
    int cname(const char *path, struct stat *st)                   \
    {                                                              \
        KEST_REAL(StatFn, symbol);                                 \
        JudgePath(call, AT_FDCWD, path, last, KEST_FROM);          \
        return next(path, st);                                     \
    }
// stat follows a link at the end of the path and lstat describes the link itself, which is the
// whole difference between these four lines. The 64-bit twins share the name given to the judge
// but look up their own symbol.
KEST_STAT(stat, KestTrustStat, "stat", LastName::kFollows)
KEST_STAT(stat64, KestTrustStat64, "stat", LastName::kFollows)
KEST_STAT(lstat, KestTrustLstat, "lstat", LastName::kNamesIt)
KEST_STAT(lstat64, KestTrustLstat64, "lstat", LastName::kNamesIt)

#define KEST_STATAT(symbol, cname)                                                        \
    int cname(int folder, const char *path, struct stat *st, int flags) __asm__(#symbol); \
    int cname(int folder, const char *path, struct stat *st, int flags)                   \
    {                                                                                     \
        KEST_REAL(StatAtFn, symbol);                                                      \
        JudgePath("fstatat", folder, path, AtLast(flags, LastName::kFollows), KEST_FROM); \
        return next(folder, path, st, flags);                                             \
    }
KEST_STATAT(fstatat, KestTrustFstatat)
KEST_STATAT(fstatat64, KestTrustFstatat64)

int KestTrustStatx(int folder, const char *path, int flags, unsigned mask,
                   struct statx *st) __asm__("statx");
// The mask says only which fields the caller wants, so it plays no part in the judgement; the
// flags decide about the last name as in fstatat.
int KestTrustStatx(int folder, const char *path, int flags, unsigned mask, struct statx *st)
{
    KEST_REAL(StatxFn, statx);
    JudgePath("statx", folder, path, AtLast(flags, LastName::kFollows), KEST_FROM);
    return next(folder, path, flags, mask, st);
}

// Modes, owners, times, sizes by path.
int KestTrustChmod(const char *path, mode_t mode) __asm__("chmod");
// chmod has no form that stops at a link, so the file judged is the link's target.
int KestTrustChmod(const char *path, mode_t mode)
{
    KEST_REAL(ModeFn, chmod);
    JudgePath("chmod", AT_FDCWD, path, LastName::kFollows, KEST_FROM);
    return next(path, mode);
}

// Without AT_SYMLINK_NOFOLLOW this is judged as chmod, but relative to the folder.
int KestTrustFchmodat(int folder, const char *path, mode_t mode, int flags) __asm__("fchmodat");
int KestTrustFchmodat(int folder, const char *path, mode_t mode, int flags)
{
    KEST_REAL(ModeAtFn, fchmodat);
    // kChanges instead of AtLast's kNamesIt, because the call alters the very entry the path ends
    // in. The other calls that change a last name's own mode, owner, times or attributes pass it
    // too.
    JudgePath("fchmodat", folder, path,
              (flags & AT_SYMLINK_NOFOLLOW) != 0 ? LastName::kChanges : LastName::kFollows,
              KEST_FROM);
    return next(folder, path, mode, flags);
}

// Follows a link at the end of the path and changes the owner of what it leads to; lchown below is
// the form for the link.
int KestTrustChown(const char *path, uid_t uid, gid_t gid) __asm__("chown");
int KestTrustChown(const char *path, uid_t uid, gid_t gid)
{
    KEST_REAL(OwnFn, chown);
    JudgePath("chown", AT_FDCWD, path, LastName::kFollows, KEST_FROM);
    return next(path, uid, gid);
}

// Changes the owner of the last name itself, even when it is a link, hence kChanges.
int KestTrustLchown(const char *path, uid_t uid, gid_t gid) __asm__("lchown");
int KestTrustLchown(const char *path, uid_t uid, gid_t gid)
{
    KEST_REAL(OwnFn, lchown);
    JudgePath("lchown", AT_FDCWD, path, LastName::kChanges, KEST_FROM);
    return next(path, uid, gid);
}

// Can name its file in two ways, by a path or by the folder descriptor alone, and the judgement
// has to take the same one as the kernel.
int KestTrustFchownat(int folder, const char *path, uid_t uid, gid_t gid,
                      int flags) __asm__("fchownat");
int KestTrustFchownat(int folder, const char *path, uid_t uid, gid_t gid, int flags)
{
    KEST_REAL(OwnAtFn, fchownat);
    // With an empty path and AT_EMPTY_PATH the descriptor itself is changed: fchownat(5, "", 0, 0,
    // AT_EMPTY_PATH) is judged as a change to descriptor 5, like fchown. Both conditions are
    // needed, as the flag with a path that is not empty still means the path. The null test comes
    // before the path is read.
    if ((flags & AT_EMPTY_PATH) != 0 && path != nullptr && *path == '\0') {
        JudgeChange("fchownat", folder, KEST_FROM);
    } else {
        JudgePath("fchownat", folder, path,
                  (flags & AT_SYMLINK_NOFOLLOW) != 0 ? LastName::kChanges : LastName::kFollows,
                  KEST_FROM);
    }
    return next(folder, path, uid, gid, flags);
}

#define KEST_TRUNCATE(symbol, cname)                                          \
    int cname(const char *path, off_t size) __asm__(#symbol);                 \
    int cname(const char *path, off_t size)                                   \
    {                                                                         \
        KEST_REAL(TruncateFn, symbol);                                        \
        JudgePath("truncate", AT_FDCWD, path, LastName::kFollows, KEST_FROM); \
        return next(path, size);                                              \
    }
// Changes a file's content without an open, so no mark on a descriptor could cover it and the path
// is judged here.
KEST_TRUNCATE(truncate, KestTrustTruncate)
KEST_TRUNCATE(truncate64, KestTrustTruncate64)

int KestTrustUtimensat(int folder, const char *path, const struct timespec *times,
                       int flags) __asm__("utimensat");
// Sets times by path, or by descriptor when there is no path.
int KestTrustUtimensat(int folder, const char *path, const struct timespec *times, int flags)
{
    KEST_REAL(UtimensatFn, utimensat);
    // A null path leaves only the descriptor to judge, so this is treated as futimens is.
    // JudgePath is then not called with a null path from here.
    if (path == nullptr) {
        JudgeChange("utimensat", folder, KEST_FROM);
    } else {
        JudgePath("utimensat", folder, path,
                  (flags & AT_SYMLINK_NOFOLLOW) != 0 ? LastName::kChanges : LastName::kFollows,
                  KEST_FROM);
    }
    return next(folder, path, times, flags);
}

// The older form with microseconds; it has no flags, so a link at the end is followed.
int KestTrustUtimes(const char *path, const struct timeval *times) __asm__("utimes");
int KestTrustUtimes(const char *path, const struct timeval *times)
{
    KEST_REAL(UtimesFn, utimes);
    JudgePath("utimes", AT_FDCWD, path, LastName::kFollows, KEST_FROM);
    return next(path, times);
}

// The form with whole seconds, judged as utimes is. A null times, which means the present, is
// passed on as it is.
int KestTrustUtime(const char *path, const struct utimbuf *times) __asm__("utime");
int KestTrustUtime(const char *path, const struct utimbuf *times)
{
    KEST_REAL(UtimeFn, utime);
    JudgePath("utime", AT_FDCWD, path, LastName::kFollows, KEST_FROM);
    return next(path, times);
}

// Attributes by path.
#define KEST_SETXATTR(symbol, cname, last)                                                   \
    int cname(const char *path, const char *name, const void *value, size_t size,            \
              int flags) __asm__(#symbol);                                                   \
    int cname(const char *path, const char *name, const void *value, size_t size, int flags) \
    {                                                                                        \
        KEST_REAL(SetXattrFn, symbol);                                                       \
        JudgePath(#symbol, AT_FDCWD, path, last, KEST_FROM);                                 \
        return next(path, name, value, size, flags);                                         \
    }
// The l form sets the attribute on a link itself and so changes the last name. The forms that only
// read, lgetxattr and llistxattr, pass kNamesIt instead, and lremovexattr passes kChanges again.
// The judge gets the symbol's own name, as these have no 64-bit twins.
KEST_SETXATTR(setxattr, KestTrustSetxattr, LastName::kFollows)
KEST_SETXATTR(lsetxattr, KestTrustLsetxattr, LastName::kChanges)

#define KEST_GETXATTR(symbol, cname, last)                                                        \
    ssize_t cname(const char *path, const char *name, void *value, size_t size) __asm__(#symbol); \
    ssize_t cname(const char *path, const char *name, void *value, size_t size)                   \
    {                                                                                             \
        KEST_REAL(GetXattrFn, symbol);                                                            \
        JudgePath(#symbol, AT_FDCWD, path, last, KEST_FROM);                                      \
        return next(path, name, value, size);                                                     \
    }
KEST_GETXATTR(getxattr, KestTrustGetxattr, LastName::kFollows)
KEST_GETXATTR(lgetxattr, KestTrustLgetxattr, LastName::kNamesIt)

#define KEST_LISTXATTR(symbol, cname, last)                                    \
    ssize_t cname(const char *path, char *list, size_t size) __asm__(#symbol); \
    ssize_t cname(const char *path, char *list, size_t size)                   \
    {                                                                          \
        KEST_REAL(ListXattrFn, symbol);                                        \
        JudgePath(#symbol, AT_FDCWD, path, last, KEST_FROM);                   \
        return next(path, list, size);                                         \
    }
KEST_LISTXATTR(listxattr, KestTrustListxattr, LastName::kFollows)
KEST_LISTXATTR(llistxattr, KestTrustLlistxattr, LastName::kNamesIt)

#define KEST_REMOVEXATTR(symbol, cname, last)                       \
    int cname(const char *path, const char *name) __asm__(#symbol); \
    int cname(const char *path, const char *name)                   \
    {                                                               \
        KEST_REAL(RemoveXattrFn, symbol);                           \
        JudgePath(#symbol, AT_FDCWD, path, last, KEST_FROM);        \
        return next(path, name);                                    \
    }
KEST_REMOVEXATTR(removexattr, KestTrustRemovexattr, LastName::kFollows)
KEST_REMOVEXATTR(lremovexattr, KestTrustLremovexattr, LastName::kChanges)

// Names made.
int KestTrustMkdir(const char *path, mode_t mode) __asm__("mkdir");
// mkdir does not go through a link at the end of the path: it fails with EEXIST there. So the name
// itself is judged.
int KestTrustMkdir(const char *path, mode_t mode)
{
    KEST_REAL(MkdirFn, mkdir);
    JudgePath("mkdir", AT_FDCWD, path, LastName::kNamesIt, KEST_FROM);
    int result = next(path, mode);
    // Whether the folder was made is known only from the result, which is handed over with the
    // path, so a failure reaches the note as -1 and can be told from a folder made here.
    kest::test::trust::NoteMadeAt(AT_FDCWD, path, result);
    return result;
}

// The note needs the same folder descriptor as the judgement; with AT_FDCWD a relative path would
// name another place.
int KestTrustMkdirat(int folder, const char *path, mode_t mode) __asm__("mkdirat");
int KestTrustMkdirat(int folder, const char *path, mode_t mode)
{
    KEST_REAL(MkdirAtFn, mkdirat);
    JudgePath("mkdirat", folder, path, LastName::kNamesIt, KEST_FROM);
    int result = next(folder, path, mode);
    kest::test::trust::NoteMadeAt(folder, path, result);
    return result;
}

// Removes the name itself and does not follow a link. Nothing is made, so the result is returned
// with no note.
int KestTrustRmdir(const char *path) __asm__("rmdir");
int KestTrustRmdir(const char *path)
{
    KEST_REAL(PathFn, rmdir);
    JudgePath("rmdir", AT_FDCWD, path, LastName::kNamesIt, KEST_FROM);
    return next(path);
}

// Judged because relative paths start from this folder afterwards, and the later calls show only
// AT_FDCWD and the relative part.
int KestTrustChdir(const char *path) __asm__("chdir");
int KestTrustChdir(const char *path)
{
    KEST_REAL(PathFn, chdir);
    JudgePath("chdir", AT_FDCWD, path, LastName::kFollows, KEST_FROM);
    return next(path);
}

// Two paths, so two judgements, both before the call. On Linux link does not follow a link at the
// end of the first path but gives the link itself a second name, hence kNamesIt for both.
int KestTrustLink(const char *from, const char *to) __asm__("link");
int KestTrustLink(const char *from, const char *to)
{
    KEST_REAL(TwoPathsFn, link);
    JudgePath("link", AT_FDCWD, from, LastName::kNamesIt, KEST_FROM);
    JudgePath("link", AT_FDCWD, to, LastName::kNamesIt, KEST_FROM);
    return next(from, to);
}

// Each path is judged against its own folder descriptor; swapping them would judge other files
// than the call uses.
int KestTrustLinkat(int fromFolder, const char *from, int toFolder, const char *to,
                    int flags) __asm__("linkat");
int KestTrustLinkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    KEST_REAL(LinkAtFn, linkat);
    // The flag works the other way round from AT_SYMLINK_NOFOLLOW: the default is not to follow,
    // and AT_SYMLINK_FOLLOW asks for it. So AtLast does not fit here. The new name is not followed
    // in either case.
    JudgePath("linkat", fromFolder, from,
              (flags & AT_SYMLINK_FOLLOW) != 0 ? LastName::kFollows : LastName::kNamesIt,
              KEST_FROM);
    JudgePath("linkat", toFolder, to, LastName::kNamesIt, KEST_FROM);
    return next(fromFolder, from, toFolder, to, flags);
}

// The target is only text stored in the link and need not exist, so it is not judged; the path
// where the link is made is.
int KestTrustSymlink(const char *target, const char *path) __asm__("symlink");
int KestTrustSymlink(const char *target, const char *path)
{
    KEST_REAL(TwoPathsFn, symlink);
    JudgePath("symlink", AT_FDCWD, path, LastName::kNamesIt, KEST_FROM);
    int result = next(target, path);
    kest::test::trust::NoteMadeAt(AT_FDCWD, path, result);
    return result;
}

// The folder belongs to the path of the new link and not to the target, both in the argument order
// and in the judgement.
int KestTrustSymlinkat(const char *target, int folder, const char *path) __asm__("symlinkat");
int KestTrustSymlinkat(const char *target, int folder, const char *path)
{
    KEST_REAL(SymlinkAtFn, symlinkat);
    JudgePath("symlinkat", folder, path, LastName::kNamesIt, KEST_FROM);
    int result = next(target, folder, path);
    kest::test::trust::NoteMadeAt(folder, path, result);
    return result;
}

// The target is a path in every mount, while the source is one only for some kinds.
int KestTrustMount(const char *source, const char *target, const char *type, unsigned long flags,
                   const void *data) __asm__("mount");
int KestTrustMount(const char *source, const char *target, const char *type, unsigned long flags,
                   const void *data)
{
    KEST_REAL(MountFn, mount);
    JudgePath("mount", AT_FDCWD, target, LastName::kFollows, KEST_FROM);
    // Only a bind or a move takes its source from the file tree. For other mounts it may be a mere
    // label: mounting "tmpfs" on /x judges /x alone, while binding /a on /x judges /x and then /a.
    if ((flags & (MS_BIND | MS_MOVE)) != 0) {
        JudgePath("mount", AT_FDCWD, source, LastName::kFollows, KEST_FROM);
    }
    return next(source, target, type, flags, data);
}

#define KEST_NFTW(symbol, cname)                                                             \
    int cname(const char *path,                                                              \
              int (*visit)(const char *, const struct stat *, int, struct FTW *), int depth, \
              int flags) __asm__(#symbol);                                                   \
    int cname(const char *path,                                                              \
              int (*visit)(const char *, const struct stat *, int, struct FTW *), int depth, \
              int flags)                                                                     \
    {                                                                                        \
        KEST_REAL(NftwFn, symbol);                                                           \
        kest::test::trust::JudgeWalk("nftw", path, KEST_FROM);                               \
        return next(path, visit, depth, flags);                                              \
    }
// The walk reads a whole tree from inside the C library, so it gets a judgement of its own,
// JudgeWalk, once and before the first visit. The visit function is passed on unwrapped; file
// calls it makes itself are judged by their own wrappers.
KEST_NFTW(nftw, KestTrustNftw)
KEST_NFTW(nftw64, KestTrustNftw64)

// Changes through descriptors.
int KestTrustFchmod(int fd, mode_t mode) __asm__("fchmod");
// From here on there is no path to judge: the file was chosen when the descriptor was opened, so
// the judge gets the descriptor.
int KestTrustFchmod(int fd, mode_t mode)
{
    KEST_REAL(FchmodFn, fchmod);
    JudgeChange("fchmod", fd, KEST_FROM);
    return next(fd, mode);
}

// The descriptor form of chown; fchownat with an empty path ends in the same judgement.
int KestTrustFchown(int fd, uid_t uid, gid_t gid) __asm__("fchown");
int KestTrustFchown(int fd, uid_t uid, gid_t gid)
{
    KEST_REAL(FchownFn, fchown);
    JudgeChange("fchown", fd, KEST_FROM);
    return next(fd, uid, gid);
}

// The judge learns which file is changed and from where, but not the attribute's name or value.
int KestTrustFsetxattr(int fd, const char *name, const void *value, size_t size,
                       int flags) __asm__("fsetxattr");
int KestTrustFsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    KEST_REAL(FsetXattrFn, fsetxattr);
    JudgeChange("fsetxattr", fd, KEST_FROM);
    return next(fd, name, value, size, flags);
}

int KestTrustFremovexattr(int fd, const char *name) __asm__("fremovexattr");
int KestTrustFremovexattr(int fd, const char *name)
{
    KEST_REAL(FremoveXattrFn, fremovexattr);
    JudgeChange("fremovexattr", fd, KEST_FROM);
    return next(fd, name);
}

// Judged as a change, like a new mode or owner, and not through JudgeWrite as fallocate is.
#define KEST_FTRUNCATE(symbol, cname)               \
    int cname(int fd, off_t size) __asm__(#symbol); \
    int cname(int fd, off_t size)                   \
    {                                               \
        KEST_REAL(FtruncateFn, symbol);             \
        JudgeChange("ftruncate", fd, KEST_FROM);    \
        return next(fd, size);                      \
    }
// Both symbols are judged as "ftruncate"; each passes its size on to the C library's function of
// the same name.
KEST_FTRUNCATE(ftruncate, KestTrustFtruncate)
KEST_FTRUNCATE(ftruncate64, KestTrustFtruncate64)

int KestTrustFutimens(int fd, const struct timespec *times) __asm__("futimens");
// Sets times through the descriptor; utimensat with a null path is judged in the same way under
// its own name.
int KestTrustFutimens(int fd, const struct timespec *times)
{
    KEST_REAL(FutimensFn, futimens);
    JudgeChange("futimens", fd, KEST_FROM);
    return next(fd, times);
}

// Writes: judged only for a descriptor its open marked.
ssize_t KestTrustWrite(int fd, const void *data, size_t size) __asm__("write");
// Every write of a program linked with this file comes through here, those to pipes, sockets and
// the terminal too, so whatever JudgeWrite does is paid for on each of them.
ssize_t KestTrustWrite(int fd, const void *data, size_t size)
{
    KEST_REAL(WriteFn, write);
    // Before the data goes out, as a judgement afterwards would find the file already changed. A
    // short or failed write is returned to the caller as it came, and the caller's next attempt is
    // judged again.
    JudgeWrite("write", fd, KEST_FROM);
    return next(fd, data, size);
}

#define KEST_PWRITE(symbol, cname)                                                   \
    ssize_t cname(int fd, const void *data, size_t size, off_t at) __asm__(#symbol); \
    ssize_t cname(int fd, const void *data, size_t size, off_t at)                   \
    {                                                                                \
        KEST_REAL(PwriteFn, symbol);                                                 \
        JudgeWrite("pwrite", fd, KEST_FROM);                                         \
        return next(fd, data, size, at);                                             \
    }
// Neither the offset nor the size matters to the judgement, only the descriptor.
KEST_PWRITE(pwrite, KestTrustPwrite)
KEST_PWRITE(pwrite64, KestTrustPwrite64)

ssize_t KestTrustWritev(int fd, const struct iovec *parts, int count) __asm__("writev");
// Judged once for the whole call, however many parts it writes, since they all go to one
// descriptor.
ssize_t KestTrustWritev(int fd, const struct iovec *parts, int count)
{
    KEST_REAL(WritevFn, writev);
    JudgeWrite("writev", fd, KEST_FROM);
    return next(fd, parts, count);
}

// Allocating or punching space alters the file as a write does, so it goes through the same
// judgement and depends on the open's mark in the same way.
#define KEST_FALLOCATE(symbol, cname)                                   \
    int cname(int fd, int mode, off_t at, off_t size) __asm__(#symbol); \
    int cname(int fd, int mode, off_t at, off_t size)                   \
    {                                                                   \
        KEST_REAL(FallocateFn, symbol);                                 \
        JudgeWrite("fallocate", fd, KEST_FROM);                         \
        return next(fd, mode, at, size);                                \
    }
KEST_FALLOCATE(fallocate, KestTrustFallocate)
KEST_FALLOCATE(fallocate64, KestTrustFallocate64)

int KestTrustClose(int fd) __asm__("close");
// Takes over close only to keep the notes in step with the descriptors, whose numbers are used
// again.
int KestTrustClose(int fd)
{
    KEST_REAL(CloseFn, close);
    // Before the real close: once that has run, another thread may open a file and get the same
    // number, and a note made late would then strike out the new file's entry.
    kest::test::trust::NoteClosed(fd);
    return next(fd);
}

// Temporaries: made exclusively, this process's own.
#define KEST_MKSTEMP(symbol, cname)                                             \
    int cname(char *pattern) __asm__(#symbol);                                  \
    int cname(char *pattern)                                                    \
    {                                                                           \
        KEST_REAL(MkstempFn, symbol);                                           \
        JudgePath("mkstemp", AT_FDCWD, pattern, LastName::kNamesIt, KEST_FROM); \
        return MakeTemp(next(pattern), KEST_FROM);                              \
    }
// The pattern is judged while it still ends in its X letters, because the C library picks the name
// and writes it over them during the call. The judgement therefore concerns where the file will
// be, and the file itself is noted afterwards by its descriptor. kNamesIt fits because the file is
// made with O_EXCL, which does not follow a link.
KEST_MKSTEMP(mkstemp, KestTrustMkstemp)
KEST_MKSTEMP(mkstemp64, KestTrustMkstemp64)

#define KEST_MKOSTEMP(symbol, cname)                                             \
    int cname(char *pattern, int flags) __asm__(#symbol);                        \
    int cname(char *pattern, int flags)                                          \
    {                                                                            \
        KEST_REAL(MkostempFn, symbol);                                           \
        JudgePath("mkostemp", AT_FDCWD, pattern, LastName::kNamesIt, KEST_FROM); \
        return MakeTemp(next(pattern, flags), KEST_FROM);                        \
    }
KEST_MKOSTEMP(mkostemp, KestTrustMkostemp)
KEST_MKOSTEMP(mkostemp64, KestTrustMkostemp64)
KEST_MKOSTEMP(mkstemps, KestTrustMkstemps)
KEST_MKOSTEMP(mkstemps64, KestTrustMkstemps64)

char *KestTrustMkdtemp(char *pattern) __asm__("mkdtemp");
// Makes a folder and returns its name, not a descriptor, so the note goes by path as for mkdir and
// not through MakeTemp.
char *KestTrustMkdtemp(char *pattern)
{
    KEST_REAL(MkdtempFn, mkdtemp);
    JudgePath("mkdtemp", AT_FDCWD, pattern, LastName::kNamesIt, KEST_FROM);
    char *made = next(pattern);
    // made points to the pattern with its letters filled in, so the note gets the final name. The
    // pointer is turned into the 0 or -1 that NoteMadeAt gets from mkdir; on failure the path
    // handed over is null and the -1 goes with it.
    kest::test::trust::NoteMadeAt(AT_FDCWD, made, made != nullptr ? 0 : -1);
    return made;
}

}  // extern "C"
