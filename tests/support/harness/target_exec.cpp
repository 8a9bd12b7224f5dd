// Linked into every test program of an emulated build (never into a native
// one): the exec functions of the C library, made able to start this
// build's own programs.
//
// The kernel cannot start a program of the target's instruction set by
// itself: no binfmt handler is registered on this machine, and none may be.
// So a program of the same machine as this one starts as
// `emulator -0 argv[0] path args...`, keeping the name it was given; every
// other program (the machine's own, the stand-ins, scripts) starts as the C
// library would start it. Calls made through system(), popen() and
// posix_spawn() reach the C library's own exec and are not covered.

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

// Where execvp() would find `file`: the first executable one on PATH.
std::string Search(const char *file)
{
    if (strchr(file, '/') != nullptr) {
        return file;
    }
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/bin:/usr/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + file;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// Starts a program of the target's machine under the emulator. Paths into
// /proc (the test program starting itself again) are resolved first: the
// emulator's own /proc/self is the emulator.
int ExecEmulated(const char *path, char *const argv[], char *const envp[])
{
    std::string program = path;
    if (program.rfind("/proc/", 0) == 0) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved) == nullptr) {
            return -1;
        }
        program = resolved;
    }
    std::vector<const char *> args = {KEST_TARGET_EMULATOR, "-0",
                                      argv[0] ? argv[0] : program.c_str(), program.c_str()};
    for (size_t i = 1; argv[0] != nullptr && argv[i] != nullptr; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    return static_cast<int>(syscall(SYS_execve, KEST_TARGET_EMULATOR, args.data(), envp));
}

template <typename Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::vector<char *> ListArgs(const char *first, va_list &rest)
{
    std::vector<char *> argv = {const_cast<char *>(first)};
    while (argv.back() != nullptr) {
        argv.push_back(va_arg(rest, char *));
    }
    return argv;
}

}  // namespace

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
    if (*file != '\0') {
        std::string found = Search(file);
        if (!found.empty() && IsTargetProgram(found.c_str())) {
            return ExecEmulated(found.c_str(), argv, envp);
        }
    }
    using Execvpe = int (*)(const char *, char *const[], char *const[]);
    static const Execvpe next = Next<Execvpe>("execvpe");
    return next(file, argv, envp);
}

int execvp(const char *file, char *const argv[]) noexcept
{
    return execvpe(file, argv, environ);
}

int execl(const char *path, const char *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    std::vector<char *> argv = ListArgs(arg, rest);
    va_end(rest);
    return execve(path, argv.data(), environ);
}

int execle(const char *path, const char *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    std::vector<char *> argv = ListArgs(arg, rest);
    char *const *envp = va_arg(rest, char *const *);
    va_end(rest);
    return execve(path, argv.data(), envp);
}

int execlp(const char *file, const char *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    std::vector<char *> argv = ListArgs(arg, rest);
    va_end(rest);
    return execvpe(file, argv.data(), environ);
}

}  // extern "C"
