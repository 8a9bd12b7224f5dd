// Linked into every test program of an emulated build (never into a native
// one): this build's own programs made startable, by the core library's
// runner and by the exec functions of the C library.
//
// The kernel cannot start a program of the target's instruction set by
// itself: no binfmt handler is registered on this machine, and none may be.
// So a program of the same machine as this one starts as
// `emulator -0 argv[0] path args...`, keeping the name it was given; every
// other program (the machine's own, the stand-ins, scripts) starts as asked.
// The runner asks RewriteExec before its child starts; the exec functions,
// which a forked child may call, decide in the child and so, as the
// runner's child, allocate nothing and take no lock. Calls made through
// system(), popen() and posix_spawn() reach the C library's own exec and
// are not covered.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "exec_rewrite.h"

extern char **environ;

namespace {

// The machine an ELF file is built for, or 0 when it is no ELF file.
unsigned ElfMachine(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    Elf32_Ehdr header;  // the machine field sits at the same place in both classes
    ssize_t got = read(fd, &header, sizeof header);
    close(fd);
    if (got < static_cast<ssize_t>(offsetof(Elf32_Ehdr, e_machine) + sizeof header.e_machine) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return 0;
    }
    return header.e_machine;
}

// The machine this program is built for. (Not read from /proc/self/exe: the
// emulator answers that with the path it was given, which a change of
// directory can leave pointing nowhere.)
#if defined(__arm__)
constexpr unsigned kOwnMachine = EM_ARM;
#elif defined(__aarch64__)
constexpr unsigned kOwnMachine = EM_AARCH64;
#else
#error "the ELF machine of this target is to be named here"
#endif

bool IsTargetProgram(const char *path)
{
    return ElfMachine(path) == kOwnMachine;
}

// The program the emulator is to load: a path into /proc (the test program
// starting itself again) is followed first, into `resolved`, since the
// emulator's own /proc/self is the emulator. Null with errno when it cannot
// be followed.
const char *Loadable(const char *path, char (&resolved)[PATH_MAX])
{
    if (strncmp(path, "/proc/", 6) != 0) {
        return path;
    }
    ssize_t length = readlink(path, resolved, sizeof resolved - 1);
    if (length < 0) {
        return errno == EINVAL ? path : nullptr;  // EINVAL: no link
    }
    resolved[length] = '\0';
    return resolved;
}

// Starts a program of the target's machine under the emulator, its
// argument vector on the stack.
int ExecEmulated(const char *path, char *const argv[], char *const envp[])
{
    char resolved[PATH_MAX];
    const char *program = Loadable(path, resolved);
    if (program == nullptr) {
        return -1;
    }
    size_t count = 0;
    while (argv[count] != nullptr) {
        ++count;
    }
    auto **args = static_cast<const char **>(__builtin_alloca((count + 4) * sizeof(char *)));
    size_t used = 0;
    args[used++] = KEST_TARGET_EMULATOR;
    args[used++] = "-0";
    args[used++] = count > 0 ? argv[0] : program;
    args[used++] = program;
    for (size_t i = 1; i < count; ++i) {
        args[used++] = argv[i];
    }
    args[used] = nullptr;
    return static_cast<int>(syscall(SYS_execve, KEST_TARGET_EMULATOR, args, envp));
}

// Where execvp() would find `file`, into `found`: the first executable one on
// PATH; false when there is none.
bool Search(const char *file, char (&found)[PATH_MAX])
{
    size_t fileLength = strlen(file);
    if (strchr(file, '/') != nullptr) {
        if (fileLength >= sizeof found) {
            return false;
        }
        memcpy(found, file, fileLength + 1);
        return true;
    }
    const char *path = getenv("PATH");
    const char *dirs = path != nullptr ? path : "/bin:/usr/bin";
    for (const char *start = dirs;;) {
        const char *end = strchrnul(start, ':');
        size_t dirLength = static_cast<size_t>(end - start);
        const char *dir = dirLength > 0 ? start : ".";
        dirLength = dirLength > 0 ? dirLength : 1;
        if (dirLength + 1 + fileLength < sizeof found) {
            memcpy(found, dir, dirLength);
            found[dirLength] = '/';
            memcpy(found + dirLength + 1, file, fileLength + 1);
            if (access(found, X_OK) == 0) {
                return true;
            }
        }
        if (*end == '\0') {
            return false;
        }
        start = end + 1;
    }
}

// The words of a list form's arguments, the null that ends them included.
size_t ListCount(const char *first, va_list &rest)
{
    va_list counting;
    va_copy(counting, rest);
    size_t count = 1;
    for (const char *arg = first; arg != nullptr; arg = va_arg(counting, const char *)) {
        ++count;
    }
    va_end(counting);
    return count;
}

// Takes them into argv, which has room for ListCount().
void ListFill(const char *first, va_list &rest, char **argv)
{
    argv[0] = const_cast<char *>(first);
    for (size_t i = 1; argv[i - 1] != nullptr; ++i) {
        argv[i] = va_arg(rest, char *);
    }
}

template <typename Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Looked up at the start: dlsym may allocate, which a child may not.
using Execvpe = int (*)(const char *, char *const[], char *const[]);
const Execvpe nextExecvpe = Next<Execvpe>("execvpe");

}  // namespace

namespace kest::core {

bool RewriteExec(const std::string &file, const std::vector<std::string> &argv,
                 std::vector<std::string> &instead)
{
    char resolved[PATH_MAX];
    const char *program =
        IsTargetProgram(file.c_str()) ? Loadable(file.c_str(), resolved) : nullptr;
    if (program == nullptr) {
        return false;
    }
    instead = {KEST_TARGET_EMULATOR, "-0", argv.empty() ? program : argv[0], program};
    if (!argv.empty()) {
        instead.insert(instead.end(), argv.begin() + 1, argv.end());
    }
    return true;
}

}  // namespace kest::core

extern "C" {

int execve(const char *path, char *const argv[], char *const envp[]) noexcept
{
    if (IsTargetProgram(path)) {
        return ExecEmulated(path, argv, envp);
    }
    return static_cast<int>(syscall(SYS_execve, path, argv, envp));
}

int execv(const char *path, char *const argv[]) noexcept
{
    return execve(path, argv, environ);
}

int execvpe(const char *file, char *const argv[], char *const envp[]) noexcept
{
    char found[PATH_MAX];
    if (*file != '\0' && Search(file, found) && IsTargetProgram(found)) {
        return ExecEmulated(found, argv, envp);
    }
    return nextExecvpe(file, argv, envp);
}

int execvp(const char *file, char *const argv[]) noexcept
{
    return execvpe(file, argv, environ);
}

int execl(const char *path, const char *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    auto **argv = static_cast<char **>(__builtin_alloca(ListCount(arg, rest) * sizeof(char *)));
    ListFill(arg, rest, argv);
    va_end(rest);
    return execve(path, argv, environ);
}

int execle(const char *path, const char *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    auto **argv = static_cast<char **>(__builtin_alloca(ListCount(arg, rest) * sizeof(char *)));
    ListFill(arg, rest, argv);
    char *const *envp = va_arg(rest, char *const *);
    va_end(rest);
    return execve(path, argv, envp);
}

int execlp(const char *file, const char *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    auto **argv = static_cast<char **>(__builtin_alloca(ListCount(arg, rest) * sizeof(char *)));
    ListFill(arg, rest, argv);
    va_end(rest);
    return execvpe(file, argv, environ);
}

}  // extern "C"
