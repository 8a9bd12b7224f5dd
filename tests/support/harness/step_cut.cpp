// The cut before a change of a name. The C library's calls that change names
// are taken over in every test program that makes them (the linker takes
// this file's for the C library's), and pass straight on but in the child of
// a cut, which counts them. The trust checker judges them here too
// (trust_check.h): these are its wrappers of those calls.

#include "support/harness/step_cut.h"

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/harness/trust_check.h"

namespace {

// The changes the child may still make; 0: not counting.
int changesLeft = 0;

void BeforeChange()
{
    if (changesLeft > 0 && --changesLeft == 0) {
        kill(getpid(), SIGKILL);
    }
}

template <typename Function>
Function Next(Function *slot, const char *name)
{
    if (*slot == nullptr) {
        *slot = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    }
    return *slot;
}

using Rename = int (*)(const char *, const char *);
using RenameAt = int (*)(int, const char *, int, const char *);
using RenameAt2 = int (*)(int, const char *, int, const char *, unsigned);
using Unlink = int (*)(const char *);
using UnlinkAt = int (*)(int, const char *, int);

// Looked up at the start: a forked child should not have to.
Rename nextRename = Next(&nextRename, "rename");
RenameAt nextRenameAt = Next(&nextRenameAt, "renameat");
RenameAt2 nextRenameAt2 = Next(&nextRenameAt2, "renameat2");
Unlink nextUnlink = Next(&nextUnlink, "unlink");
UnlinkAt nextUnlinkAt = Next(&nextUnlinkAt, "unlinkat");

using kest::test::trust::JudgePath;
using kest::test::trust::LastName;

}  // namespace

extern "C" {

int rename(const char *from, const char *to) noexcept
{
    JudgePath("rename", AT_FDCWD, from, LastName::kNamesIt, __builtin_return_address(0));
    JudgePath("rename", AT_FDCWD, to, LastName::kNamesIt, __builtin_return_address(0));
    BeforeChange();
    return Next(&nextRename, "rename")(from, to);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) noexcept
{
    JudgePath("renameat", fromFolder, from, LastName::kNamesIt, __builtin_return_address(0));
    JudgePath("renameat", toFolder, to, LastName::kNamesIt, __builtin_return_address(0));
    BeforeChange();
    return Next(&nextRenameAt, "renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
              unsigned flags) noexcept
{
    JudgePath("renameat2", fromFolder, from, LastName::kNamesIt, __builtin_return_address(0));
    JudgePath("renameat2", toFolder, to, LastName::kNamesIt, __builtin_return_address(0));
    BeforeChange();
    return Next(&nextRenameAt2, "renameat2")(fromFolder, from, toFolder, to, flags);
}

int unlink(const char *path) noexcept
{
    JudgePath("unlink", AT_FDCWD, path, LastName::kNamesIt, __builtin_return_address(0));
    BeforeChange();
    return Next(&nextUnlink, "unlink")(path);
}

int unlinkat(int folder, const char *path, int flags) noexcept
{
    JudgePath("unlinkat", folder, path, LastName::kNamesIt, __builtin_return_address(0));
    BeforeChange();
    return Next(&nextUnlinkAt, "unlinkat")(folder, path, flags);
}

}  // extern "C"

namespace kest::test {

namespace {

// The step in a child that leaves no core when cut, armed first: its wait
// status (0 when it could not be started).
int RunInChild(const std::function<void()> &arm, const std::function<void()> &step)
{
    pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child < 0) {
        return 0;
    }
    if (child == 0) {
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        arm();
        step();
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
}

}  // namespace

int RunStepCutBeforeChange(const std::function<void()> &step, int nth)
{
    return RunInChild([nth] { changesLeft = nth; }, step);
}

int RunStepCutAt(int (*step)(void), rlim_t limit)
{
    return RunInChild(
        [limit] {
            const struct rlimit size = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
        },
        [step] { step(); });
}

}  // namespace kest::test
