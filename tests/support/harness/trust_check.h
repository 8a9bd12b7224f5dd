#ifndef KEST_TESTS_TRUST_CHECK_H
#define KEST_TESTS_TRUST_CHECK_H

// The trust checker. In a sandboxed test, while the process runs as root,
// every file call of the libraries under test that takes a path is judged at
// the call (trust_calls.cpp takes those calls over from the C library, and
// step_cut.cpp's renames and removals call the same judge): the test fails
// when the path is resolved through a folder a user other than root can
// write (owned by another user, group- or other-writable without the sticky
// bit, or, in a sticky folder such as /tmp, an entry on the way that is not
// root's own) at any level above its last name, or when the call at the
// last name in such a folder could follow a link there or act on whatever
// stands there (a following open or stat, chmod, chown, truncate, an
// attribute set, utimensat). A no-follow open, an open that creates
// exclusively, a no-follow stat, a removal, rename, link or mkdir at the
// last name pass; so does every call relative to a folder descriptor or
// /proc/self/fd/N, which counts as that held folder.
//
// It also fails the test when root writes, truncates, chmods, chowns or sets
// attributes through a descriptor of a file in such a folder that this
// process did not make itself (an exclusive create, a temporary renamed in),
// unless the file is root's own with one name or the library stated it to be
// the user's own file the operation is for (core's trust_note.h).
//
// Only the libraries' calls are judged: their code lies in a section of its
// own (cmake/kest_library_code.h), and a call whose return address lies in
// the test program's own code (the tests, their fixtures, the test support,
// the simulated user) passes unjudged. A call through a shared library (the
// C++ library, SQLite) is the caller's below it on the stack.
//
// A violation in the test's own process is a Google Test failure at once;
// one in a process the library forked is written to the sandbox's
// /.sandbox/trust and fails the test at its end. With KEST_TRUST_REPORT=FILE
// in the environment nothing fails: each violation is appended to FILE as a
// line (call, path, folder, caller, test), tab-separated.
//
// The sites not mended yet are one table, kUnmended in trust_unmended.cpp:
// a violation there is reported (KEST_TRUST_REPORT) but fails no test.

#include <functional>
#include <string>
#include <vector>

namespace kest::test {

// Before the tests are forked: the report file, the caller's names.
void PrepareTrustCheck();

// In a sandboxed test's own process, right before the test runs.
void StartTrustCheck(const std::string &testName);

// At the test's end, in its process: the violations of the processes the
// library forked, printed; false when there was one that fails the test.
bool FinishTrustCheck();

// Runs `probe` in a child in which nothing fails, every caller judged (the
// test's own code too) or, unless `everyCaller`, the libraries' alone: the
// violations it made, one line each ("call path: folder why, in function").
// Throws when the child does not end normally.
std::vector<std::string> TrustViolationsOf(const std::function<void()> &probe,
                                           bool everyCaller = true);

}  // namespace kest::test

// The judge, for the calls taken over (trust_calls.cpp, step_cut.cpp).
namespace kest::test::trust {

// How a call treats its last name.
enum class LastName {
    kFollows,  // follows a link there, or acts on what stands there
    kChanges,  // changes what stands there without following (lchown, lsetxattr)
    kNamesIt,  // only names it: no-follow open or stat, removal, rename, mkdir, link
};

// Whether calls are judged at all in this process (cheap: a flag).
bool Active();

// `path` relative to `folder` (AT_FDCWD or a descriptor), by `call`, whose
// caller returns to `caller`.
void JudgePath(const char *call, int folder, const char *path, LastName last, void *caller);

// A change through the descriptor `fd` (fchmod, fchown, fsetxattr, ftruncate).
void JudgeChange(const char *call, int fd, void *caller);

// After an open that gave `fd` with `flags`: marks a file opened for writing
// that root may not write, and fails a truncation of it.
void NoteOpened(const char *call, int fd, int flags, void *caller);

// A write through `fd`: judged only when NoteOpened marked it.
void JudgeWrite(const char *call, int fd, void *caller);

// A file this process made itself (an exclusive create, a temporary).
void NoteMade(int fd);

// After a call that made the entry at `path` (mkdir, symlink, link): it is
// this process's own.
void NoteMadeAt(int folder, const char *path, int result);

// `fd` is closed: its mark goes.
void NoteClosed(int fd);

// A walk by path below `path` (nftw): its root is judged as a folder the
// walk passes through.
void JudgeWalk(const char *call, const char *path, void *caller);

}  // namespace kest::test::trust

#endif
