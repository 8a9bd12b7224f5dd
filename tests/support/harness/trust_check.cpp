// The trust checker of trust_check.h: the judge and where its findings go.
// Built twice: into the test support, and (KEST_TRUST_PRELOAD) as the shared
// library the tests preload into this build's programs they start, which
// judges every call of such a program.

#include "support/harness/trust_check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <deque>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#if !KEST_TRUST_PRELOAD
#include <gtest/gtest.h>
#endif
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/harness/trust_unmended.h"

// The libraries' code (cmake/kest_library_code.h); absent in a program
// without them.
extern "C" {
extern const char __start_kest_library_text[] __attribute__((weak));
extern const char __stop_kest_library_text[] __attribute__((weak));
// The program's own file, as the linker lays it.
extern const char __ehdr_start[] __attribute__((weak));
extern const char _end[] __attribute__((weak));
}

namespace kest::test {

namespace {

constexpr const char *kSinkFile = "/.sandbox/trust";

// The programs of this build, linking the libraries, that the tests start.
[[maybe_unused]] constexpr const char *kJudgedPrograms =
    " updater updater_injected updater_no_pause ";

// The checker's own file work goes straight to the kernel: the C library's
// names are the checker's.
int RawOpen(const char *path, int flags, mode_t mode = 0)
{
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC, mode));
}

int RawStatAt(int folder, const char *path, struct stat *st, int flags)
{
#if defined(SYS_newfstatat)
    return static_cast<int>(syscall(SYS_newfstatat, folder, path, st, flags));
#else
    // No checker runs here (an emulated build): the C library's own will do.
    return fstatat(folder, path, st, flags);
#endif
}

ssize_t RawReadlinkAt(int folder, const char *path, char *buffer, size_t size)
{
    return static_cast<ssize_t>(syscall(SYS_readlinkat, folder, path, buffer, size));
}

void RawWrite(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = syscall(SYS_write, fd, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        done += static_cast<size_t>(wrote);
    }
}

// The functions of the program's own symbol table that lie in the
// libraries' section, for naming a caller (kept from before the tests' fork).
struct Function {
    uintptr_t start;
    uintptr_t size;
    const char *name;  // mangled, in the mapped file
};

struct State {
    bool active = false;     // this process judges
    bool reporting = false;  // KEST_TRUST_REPORT: nothing fails
    bool judgeAll = false;   // a probe: the test's own calls are judged too
    int reportFd = -1;       // the report file, opened before the sandbox
    pid_t testPid = 0;       // the test's own process
    std::string testName;
    std::vector<Function> functions;
    std::vector<std::string> *probeFindings = nullptr;
    std::mutex lock;  // made, marked
    std::set<std::pair<dev_t, ino_t>> made;
    std::set<std::pair<dev_t, ino_t>> claimed;
    // By descriptor number, read without the lock by every write: never moved.
    static constexpr size_t kMarks = 4096;
    std::pair<dev_t, ino_t> marked[kMarks] = {};
};

State &TheState()
{
    static State *state = new State;  // never destroyed: calls come until the end
    return *state;
}

thread_local bool busy = false;

// Inside the judge: its own calls pass, and the caller's errno stays.
struct Busy {
    Busy() : saved(errno) { busy = true; }
    ~Busy()
    {
        busy = false;
        errno = saved;
    }
    int saved;
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
};

bool InLibraries(const void *address);

void LoadFunctions(std::vector<Function> &functions)
{
#if !KEST_TRUST_PRELOAD
    if (__start_kest_library_text == nullptr) {
        return;
    }
#endif
    int fd = RawOpen("/proc/self/exe", O_RDONLY);
    if (fd < 0) {
        return;
    }
    struct stat st;
    void *map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);
    if (map == MAP_FAILED) {
        return;
    }
    const auto *base = static_cast<const char *>(map);
    const auto *header = reinterpret_cast<const ElfW(Ehdr) *>(base);
    if (memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_shoff == 0) {
        return;
    }
    const auto *sections = reinterpret_cast<const ElfW(Shdr) *>(base + header->e_shoff);

    for (unsigned i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_SYMTAB) {
            continue;
        }
        const auto *symbols = reinterpret_cast<const ElfW(Sym) *>(base + sections[i].sh_offset);
        const char *names = base + sections[sections[i].sh_link].sh_offset;
        size_t count = sections[i].sh_size / sizeof(ElfW(Sym));
        for (size_t j = 0; j < count; ++j) {
            const ElfW(Sym) &symbol = symbols[j];
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC ||
                !InLibraries(reinterpret_cast<const void *>(symbol.st_value))) {
                continue;
            }
            functions.push_back({symbol.st_value, symbol.st_size, names + symbol.st_name});
        }
    }
    std::sort(functions.begin(), functions.end(),
              [](const Function &a, const Function &b) { return a.start < b.start; });
}

#if KEST_TRUST_PRELOAD
// The program's own file: the first object the loader lists.
std::pair<uintptr_t, uintptr_t> ProgramRange()
{
    static std::pair<uintptr_t, uintptr_t> range;
    if (range.second == 0) {
        dl_iterate_phdr(
            [](struct dl_phdr_info *info, size_t, void *data) {
                auto *found = static_cast<std::pair<uintptr_t, uintptr_t> *>(data);
                found->first = UINTPTR_MAX;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                    if (segment.p_type == PT_LOAD) {
                        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                        found->first = std::min(found->first, start);
                        found->second = std::max(found->second, start + segment.p_memsz);
                    }
                }
                return 1;
            },
            &range);
    }
    return range;
}

bool InProgram(const void *address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const auto range = ProgramRange();
    return at >= range.first && at < range.second;
}

// A preloaded program is the library's, all of it.
bool InLibraries(const void *address)
{
    return InProgram(address);
}
#else
bool InLibraries(const void *address)
{
    const auto *at = static_cast<const char *>(address);
    return __start_kest_library_text != nullptr && at >= __start_kest_library_text &&
           at < __stop_kest_library_text;
}

// Whether a return address lies in this program's own file (not a shared library).
bool InProgram(const void *address)
{
    const auto *at = static_cast<const char *>(address);
    return __ehdr_start != nullptr && at >= __ehdr_start && at < _end;
}
#endif

// The frame a call is judged for: the caller itself, or, for a call through
// a shared library, the first frame in the program below it; null when that
// is the test's own code (unless a probe judges every caller).
const void *LibraryCaller(void *caller)
{
    const bool all = TheState().judgeAll;
    if (InLibraries(caller)) {
        return caller;
    }
    if (InProgram(caller)) {
        return all ? caller : nullptr;
    }
    void *frames[64];
    int count = backtrace(frames, 64);
    bool below = false;  // past the checker's own frames, into the shared library
    for (int i = 0; i < count; ++i) {
        if (!InProgram(frames[i])) {
            below = true;
        } else if (below) {
            return InLibraries(frames[i]) || all ? frames[i] : nullptr;
        }
    }
    return all ? caller : nullptr;
}

std::string FunctionName(const void *address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const std::vector<Function> &functions = TheState().functions;
    auto after =
        std::upper_bound(functions.begin(), functions.end(), at,
                         [](uintptr_t value, const Function &f) { return value < f.start; });
    if (after != functions.begin()) {
        const Function &found = *(after - 1);
        if (at < found.start + found.size || found.size == 0) {
            int status = 0;
            char *plain = abi::__cxa_demangle(found.name, nullptr, nullptr, &status);
            std::string name = status == 0 && plain != nullptr ? plain : found.name;
            free(plain);
            return name;
        }
    }
    Dl_info info;
    if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
        return info.dli_sname;
    }
    char text[32];
    snprintf(text, sizeof text, "%p", address);
    return text;
}

std::string FileOf(const char *link)
{
    char target[PATH_MAX];
    ssize_t length = RawReadlinkAt(AT_FDCWD, link, target, sizeof target - 1);
    return length < 0 ? link : std::string(target, static_cast<size_t>(length));
}

// The path of what a descriptor holds, for messages.
std::string HeldPath(int fd)
{
    if (fd == AT_FDCWD) {
        char cwd[PATH_MAX];
        return syscall(SYS_getcwd, cwd, sizeof cwd) > 0 ? cwd : ".";
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t length = RawReadlinkAt(AT_FDCWD, link, target, sizeof target - 1);
    if (length < 0) {
        return link;
    }
    return std::string(target, static_cast<size_t>(length));
}

void Report(const char *call, const std::string &path, const std::string &folder,
            const std::string &why, const void *caller)
{
    State &state = TheState();
    std::string function = FunctionName(caller);
#if KEST_TRUST_PRELOAD
    // Past the sanitizer's own takeover of the call, to the program's function.
    void *frames[32];
    int count = backtrace(frames, 32);
    for (int i = 0;
         i < count && (function.empty() || function[0] == '_' || function.find(call) == 0); ++i) {
        if (InProgram(frames[i]) && frames[i] != caller) {
            function = FunctionName(frames[i]);
        }
    }
#endif
    const trust::Standing standing = trust::StandingOf(function, call);
    if (standing == trust::Standing::kException) {
        return;
    }
    const bool unmended = standing == trust::Standing::kUnmended;
    // The program and the address, for a symbolizer's file and line.
    char where[64];
    snprintf(where, sizeof where, "\t%p\t%d\n", caller, static_cast<int>(getpid()));
    std::string line = std::string(call) + "\t" + path + "\t" + folder + "\t" + function + "\t" +
                       state.testName + "\t" + (unmended ? "unmended" : "fails") + "\t" +
                       FileOf("/proc/self/exe") + where;
    if (state.probeFindings != nullptr) {
        state.probeFindings->push_back(std::string(call) + " " + path + ": " + folder + " " + why +
                                       ", in " + function);
        return;
    }
    int sink = RawOpen(kSinkFile, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    if (sink >= 0) {
        RawWrite(sink, line);
        close(sink);
    }
    if (state.reporting || unmended) {
        return;
    }
    std::string message = "root's " + std::string(call) + "(\"" + path + "\") in " + function +
                          ": " + folder + " " + why +
                          ". Open the folder once (tree_path.h, a no-follow open) and act through "
                          "its descriptor (tree_walk.h, file_trust.h); a site not mended yet goes "
                          "into kUnmended (tests/support/harness/trust_unmended.cpp).";
#if !KEST_TRUST_PRELOAD
    if (getpid() == state.testPid) {
        ADD_FAILURE() << message;
        return;
    }
#endif
    {
        RawWrite(STDERR_FILENO, "trust check: " + message + "\n");
    }
}

// A folder a user other than root can change the entries of. (Group write by
// root's own group is root's.)
bool OthersWrite(const struct stat &folder)
{
    return folder.st_uid != 0 || (folder.st_mode & S_IWOTH) != 0 ||
           ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != 0);
}

// In a folder others write, an entry they cannot replace: a sticky folder
// of root's holding root's own entry (a file with one name).
bool RootsOwnInSticky(const struct stat &folder, const struct stat &entry)
{
    return (folder.st_mode & S_ISVTX) != 0 && folder.st_uid == 0 && entry.st_uid == 0 &&
           (!S_ISREG(entry.st_mode) || entry.st_nlink == 1);
}

std::string WhyWritable(const struct stat &folder)
{
    char text[96];
    if (folder.st_uid != 0) {
        snprintf(text, sizeof text, "is owned by uid %u", static_cast<unsigned>(folder.st_uid));
    } else {
        snprintf(text, sizeof text, "is mode %04o", static_cast<unsigned>(folder.st_mode & 07777));
    }
    return text;
}

// "/proc/self/fd/N" (or /proc/<our pid>/fd/N) at the start of a path: N and
// the rest, or -1.
int HeldPrefix(const char *path, const char **rest)
{
    const char *after = nullptr;
    if (strncmp(path, "/proc/self/fd/", 14) == 0) {
        after = path + 14;
    } else if (strncmp(path, "/proc/", 6) == 0) {
        char own[32];
        int length = snprintf(own, sizeof own, "/proc/%d/fd/", static_cast<int>(getpid()));
        if (strncmp(path, own, static_cast<size_t>(length)) == 0) {
            after = path + length;
        }
    }
    if (after == nullptr || *after < '0' || *after > '9') {
        return -1;
    }
    char *end = nullptr;
    long fd = strtol(after, &end, 10);
    if (*end != '\0' && *end != '/') {
        return -1;
    }
    *rest = end;
    return static_cast<int>(fd);
}

void Split(const std::string &path, std::deque<std::string> &into, bool front)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > at) {
            parts.emplace_back(path, at, slash - at);
        }
        at = slash + 1;
    }
    if (front) {
        into.insert(into.begin(), parts.begin(), parts.end());
    } else {
        into.insert(into.end(), parts.begin(), parts.end());
    }
}

// A violation found on the way: the folder's text and why.
struct Finding {
    std::string folder;
    std::string why;
};

// An entry this process made itself.
bool MadeHere(const struct stat &entry)
{
    State &state = TheState();
    std::lock_guard<std::mutex> lock(state.lock);
    return state.made.count({entry.st_dev, entry.st_ino}) != 0;
}

// Walks `path` from `start` as the kernel resolves it, judging each folder it
// is looked up in. True with `finding` at the first folder others can write
// that the call may not pass.
bool Resolve(int start, const char *path, trust::LastName last, Finding &finding)
{
    std::string shown = path[0] == '/' ? "" : HeldPath(start);
    std::string prefix;  // relative to `base`
    int base = start;
    const char *rest = nullptr;
    int held = HeldPrefix(path, &rest);
    if (held >= 0) {
        base = held;
        path = rest;
        while (*path == '/') {
            ++path;
        }
        shown = HeldPath(held);
    }
    struct stat folder;
    if (path[0] == '/') {
        base = AT_FDCWD;
        prefix = "/";
        if (RawStatAt(AT_FDCWD, "/", &folder, 0) != 0) {
            return false;
        }
    } else if (RawStatAt(base, "", &folder, AT_EMPTY_PATH) != 0) {
        return false;
    }
    std::deque<std::string> names;
    Split(path, names, false);
    int hops = 0;
    while (!names.empty()) {
        std::string name = names.front();
        names.pop_front();
        if (name == ".") {
            continue;
        }
        const bool isLast = names.empty();
        std::string entryPath = prefix.empty()         ? name
                                : prefix.back() == '/' ? prefix + name
                                                       : prefix + "/" + name;
        struct stat entry;
        const bool exists = RawStatAt(base, entryPath.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        const bool writable = OthersWrite(folder);
        auto folderText = [&] {
            std::string text = prefix.empty()     ? shown
                               : prefix[0] == '/' ? prefix
                                                  : shown + "/" + prefix;
            return text.empty() ? std::string("/") : text;
        };
        if (!isLast) {
            if (writable && !(exists && RootsOwnInSticky(folder, entry))) {
                finding = {folderText(),
                           WhyWritable(folder) + ", and the path is resolved through it"};
                return true;
            }
        } else if (writable && last != trust::LastName::kNamesIt &&
                   !(exists && (RootsOwnInSticky(folder, entry) ||
                                (last == trust::LastName::kChanges && MadeHere(entry))))) {
            finding = {folderText(), WhyWritable(folder) + ", and the call " +
                                         (last == trust::LastName::kFollows
                                              ? "follows a link or acts on what stands there"
                                              : "changes what stands there by its name")};
            return true;
        }
        if (!exists) {
            return false;
        }
        if (S_ISLNK(entry.st_mode) && (!isLast || last == trust::LastName::kFollows)) {
            if (++hops > 40) {
                return false;
            }
            char target[PATH_MAX];
            ssize_t length = RawReadlinkAt(base, entryPath.c_str(), target, sizeof target - 1);
            if (length <= 0) {
                return false;
            }
            target[length] = '\0';
            Split(target, names, true);
            if (target[0] == '/') {
                base = AT_FDCWD;
                prefix = "/";
                if (RawStatAt(AT_FDCWD, "/", &folder, 0) != 0) {
                    return false;
                }
            }
            continue;
        }
        if (isLast || !S_ISDIR(entry.st_mode)) {
            return false;
        }
        prefix = entryPath;
        folder = entry;
    }
    return false;
}

bool ActiveHere()
{
    return TheState().active && !busy;
}

// The frame a call of the libraries returns to, when this process judges it.
const void *Judged(void *caller)
{
    const void *frame = LibraryCaller(caller);
    return frame != nullptr && geteuid() == 0 ? frame : nullptr;
}

std::pair<dev_t, ino_t> Key(const struct stat &st)
{
    return {st.st_dev, st.st_ino};
}

// Whether root may change the file behind `fd`; else the folder it is in.
bool MayChange(int fd, const struct stat &st, Finding &finding)
{
    State &state = TheState();
    if (st.st_uid == 0 && (S_ISDIR(st.st_mode) || st.st_nlink <= 1)) {
        return true;
    }
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.made.count(Key(st)) || state.claimed.count(Key(st))) {
            return true;
        }
    }
    std::string path = HeldPath(fd);
    if (path.empty() || path[0] != '/') {
        return true;  // a pipe, a socket, a removed file
    }
    std::string folderPath = path.substr(0, path.rfind('/'));
    if (folderPath.empty()) {
        folderPath = "/";
    }
    struct stat folder;
    if (RawStatAt(AT_FDCWD, folderPath.c_str(), &folder, 0) != 0 || !OthersWrite(folder)) {
        return true;
    }
    char owner[96];
    snprintf(owner, sizeof owner, " (the file is uid %u's, %u name%s)",
             static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_nlink),
             st.st_nlink == 1 ? "" : "s");
    finding = {folderPath,
               WhyWritable(folder) + ", and root changes a file it did not make there" + owner};
    return false;
}

}  // namespace

void PrepareTrustCheck()
{
    State &state = TheState();
    if (state.functions.empty()) {
        LoadFunctions(state.functions);
    }
    const char *report = getenv("KEST_TRUST_REPORT");
    if (report != nullptr && *report != '\0' && state.reportFd < 0) {
        state.reporting = true;
        state.reportFd = RawOpen(report, O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
}

void StartTrustCheck(const std::string &testName)
{
    State &state = TheState();
    state.testName = testName;
    state.testPid = getpid();
    unlink(kSinkFile);
    // KEST_TRUST_CHECK=0: the suite's time without the checker.
    const char *check = getenv("KEST_TRUST_CHECK");
    state.active = check == nullptr || strcmp(check, "0") != 0;
#if defined(KEST_TRUST_PRELOAD_LIBRARY)
    if (state.active) {
        // This build's programs the test starts are judged by the preloaded form.
        setenv("KEST_TRUST_TEST", testName.c_str(), 1);
        setenv("KEST_TRUST_PROGRAMS", kJudgedPrograms, 1);
        setenv("LD_PRELOAD", KEST_TRUST_PRELOAD_LIBRARY, 1);
        const char *asan = getenv("ASAN_OPTIONS");
        std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
        setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
    }
#endif
}

bool FinishTrustCheck()
{
    State &state = TheState();
    if (!state.active) {
        return true;
    }
    state.active = false;
    int fd = RawOpen(kSinkFile, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        return true;
    }
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    if (state.reportFd >= 0) {
        RawWrite(state.reportFd, text);
    }
    bool good = true;
    const std::string own = "\t" + std::to_string(getpid()) + "\n";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end + 1 - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // The test's own process failed its test at the call already.
        if (!state.reporting && line.find("\tfails\t") != std::string::npos &&
            (line.size() < own.size() ||
             line.compare(line.size() - own.size(), own.size(), own) != 0)) {
            fprintf(stderr, "trust check, in a process the library started: %s", line.c_str());
            good = false;
        }
    }
    return good;
}

std::vector<std::string> TrustViolationsOf(const std::function<void()> &probe, bool everyCaller)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    }
    if (child == 0) {
        close(pipeFds[0]);
        State &state = TheState();
        std::vector<std::string> findings;
        state.probeFindings = &findings;
        state.judgeAll = everyCaller;
        state.active = true;
        probe();
        state.active = false;
        std::string text;
        for (const std::string &finding : findings) {
            text += finding + "\n";
        }
        RawWrite(pipeFds[1], text);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the probe's child did not end normally");
    }
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

namespace trust {

bool Active()
{
    return ActiveHere();
}

namespace {

// Whether the call from `frame` is one of the exceptions, which pass whatever
// they find: known by the frame before anything is looked at, once per frame.
bool Excepted(const char *call, const void *frame)
{
#if KEST_TRUST_PRELOAD
    // Named past the sanitizer's own frames, when a finding is reported.
    (void)call;
    (void)frame;
    return false;
#else
    static std::mutex *lock = new std::mutex;
    static auto *known = new std::map<std::pair<const void *, std::string>, bool>;
    std::lock_guard<std::mutex> hold(*lock);
    auto key = std::make_pair(frame, std::string(call));
    auto found = known->find(key);
    if (found == known->end()) {
        found = known
                    ->emplace(key, trust::StandingOf(FunctionName(frame), call) ==
                                       trust::Standing::kException)
                    .first;
    }
    return found->second;
#endif
}

// A call by path, or (`walks`) a walk by path below it, whose root is then a
// folder the walk passes through.
void Judge(const char *call, int folder, const char *path, LastName last, void *caller, bool walks)
{
    if (!ActiveHere() || path == nullptr || *path == '\0') {
        return;
    }
    Busy hold;
    const void *judged = Judged(caller);
    if (judged == nullptr || Excepted(call, judged)) {
        return;
    }
    const char *rest = nullptr;
    int held = HeldPrefix(path, &rest);
    if (!walks && held >= 0 && *rest == '\0') {
        // The held file itself, as its descriptor: only a change is judged.
        static const char *const kChanges[] = {
            "chmod",     "fchmodat", "chown",     "fchownat",    "lchown",
            "truncate",  "setxattr", "lsetxattr", "removexattr", "lremovexattr",
            "utimensat", "utimes",   "utime"};
        bool changes = false;
        for (const char *name : kChanges) {
            changes = changes || strcmp(name, call) == 0;
        }
        if (changes) {
            struct stat st;
            Finding finding;
            if (RawStatAt(held, "", &st, AT_EMPTY_PATH) == 0 && !MayChange(held, st, finding)) {
                Report(call, path, finding.folder, finding.why, judged);
            }
        }
        return;
    }
    Finding finding;
    if (Resolve(folder, path, last, finding)) {
        Report(call, path, finding.folder, finding.why, judged);
        return;
    }
    struct stat root;
    if (walks && RawStatAt(folder, path, &root, 0) == 0 && S_ISDIR(root.st_mode) &&
        OthersWrite(root)) {
        Report(call, path, path,
               WhyWritable(root) + ", and the walk opens what is below it by path", judged);
    }
}

}  // namespace

void JudgePath(const char *call, int folder, const char *path, LastName last, void *caller)
{
    Judge(call, folder, path, last, caller, false);
}

void JudgeChange(const char *call, int fd, void *caller)
{
    if (!ActiveHere() || fd < 0) {
        return;
    }
    Busy hold;
    const void *judged = Judged(caller);
    struct stat st;
    Finding finding;
    if (judged != nullptr && RawStatAt(fd, "", &st, AT_EMPTY_PATH) == 0 &&
        !MayChange(fd, st, finding)) {
        Report(call, HeldPath(fd), finding.folder, finding.why, judged);
    }
}

void NoteOpened(const char *call, int fd, int flags, void *caller)
{
    const bool made =
        (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) || (flags & O_TMPFILE) == O_TMPFILE;
    if (!ActiveHere() || fd < 0 || (!made && (flags & O_ACCMODE) == O_RDONLY)) {
        return;
    }
    Busy hold;
    State &state = TheState();
    struct stat st;
    if (RawStatAt(fd, "", &st, AT_EMPTY_PATH) != 0) {
        return;
    }
    if (made) {
        std::lock_guard<std::mutex> lock(state.lock);
        state.made.insert(Key(st));
        return;
    }
    if ((flags & O_ACCMODE) == O_RDONLY || !S_ISREG(st.st_mode)) {
        return;
    }
    const void *judged = Judged(caller);
    Finding finding;
    if (judged == nullptr || MayChange(fd, st, finding)) {
        return;
    }
    if ((flags & O_TRUNC) != 0) {
        Report((std::string(call) + "(O_TRUNC)").c_str(), HeldPath(fd), finding.folder, finding.why,
               judged);
        return;
    }
    if (static_cast<size_t>(fd) < State::kMarks) {
        std::lock_guard<std::mutex> lock(state.lock);
        state.marked[static_cast<size_t>(fd)] = Key(st);
    }
}

void JudgeWrite(const char *call, int fd, void *caller)
{
    State &state = TheState();
    if (fd < 0 || static_cast<size_t>(fd) >= State::kMarks ||
        state.marked[static_cast<size_t>(fd)].second == 0 || !ActiveHere()) {
        return;
    }
    Busy hold;
    struct stat st;
    if (RawStatAt(fd, "", &st, AT_EMPTY_PATH) != 0 ||
        Key(st) != state.marked[static_cast<size_t>(fd)]) {
        return;
    }
    const void *judged = Judged(caller);
    Finding finding;
    if (judged != nullptr && !MayChange(fd, st, finding)) {
        Report(call, HeldPath(fd), finding.folder, finding.why, judged);
    }
}

void NoteMade(int fd)
{
    if (!ActiveHere() || fd < 0) {
        return;
    }
    Busy hold;
    struct stat st;
    if (RawStatAt(fd, "", &st, AT_EMPTY_PATH) == 0) {
        State &state = TheState();
        std::lock_guard<std::mutex> lock(state.lock);
        state.made.insert(Key(st));
    }
}

void NoteMadeAt(int folder, const char *path, int result)
{
    if (result != 0 || path == nullptr || !ActiveHere()) {
        return;
    }
    Busy hold;
    struct stat st;
    if (RawStatAt(folder, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        State &state = TheState();
        std::lock_guard<std::mutex> lock(state.lock);
        state.made.insert(Key(st));
    }
}

void NoteClosed(int fd)
{
    State &state = TheState();
    if (fd >= 0 && static_cast<size_t>(fd) < State::kMarks &&
        state.marked[static_cast<size_t>(fd)].second != 0) {
        std::lock_guard<std::mutex> lock(state.lock);
        state.marked[static_cast<size_t>(fd)] = {};
    }
}

void JudgeWalk(const char *call, const char *path, void *caller)
{
    Judge(call, AT_FDCWD, path, LastName::kFollows, caller, true);
}

}  // namespace trust

}  // namespace kest::test

#if KEST_TRUST_PRELOAD
namespace kest::test {
namespace {

// In a program a test started: judged when it is one of this build's.
__attribute__((constructor)) void StartPreloaded()
{
    const char *test = getenv("KEST_TRUST_TEST");
    const char *programs = getenv("KEST_TRUST_PROGRAMS");
    char exe[PATH_MAX];
    ssize_t length = RawReadlinkAt(AT_FDCWD, "/proc/self/exe", exe, sizeof exe - 1);
    if (test == nullptr || programs == nullptr || length <= 0) {
        return;
    }
    exe[length] = '\0';
    const char *name = strrchr(exe, '/');
    if (strstr(programs, (" " + std::string(name != nullptr ? name + 1 : exe) + " ").c_str()) ==
        nullptr) {
        return;
    }
    State &state = TheState();
    state.testName = test;
    LoadFunctions(state.functions);
    state.active = true;
}

}  // namespace
}  // namespace kest::test
#endif

// The library's statement (core's trust_note.h): the file behind `fd` is the
// user's own, and the operation is for it.
extern "C" void kest_trust_users_own_file(int fd)
{
    struct stat st;
    if (fd >= 0 && kest::test::RawStatAt(fd, "", &st, AT_EMPTY_PATH) == 0) {
        kest::test::State &state = kest::test::TheState();
        std::lock_guard<std::mutex> lock(state.lock);
        state.claimed.insert(kest::test::Key(st));
    }
}
