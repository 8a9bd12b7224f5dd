// The appliance sandbox of sandbox_root.h.

#include "sandbox_root.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mounts.h"
#include "path_parts.h"

// CommandEnvironment picks from this array what the command may inherit.
extern char **environ;

namespace kest::sandbox {

namespace {

// RunInit writes it after the volumes, fixtures and log are in place, just before the command is
// forked.
constexpr const char *kMarker = "/.kestsandbox";
// Gets one line per record, as FormatRecord shapes it.
constexpr const char *kSyslogFile = "/.sandbox/syslog";
// The inside paths of the host's read-only binds, a line each: what a search
// of the appliance's tree leaves aside (the sources and the build live there).
constexpr const char *kBindsFile = "/.sandbox/binds";
// Set in a UTS namespace of the sandbox's own, so the machine keeps its name.
constexpr const char *kHostname = "KestAppliance";

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

// ParseVolume peels its text with this: "64M,fs=ext4,dev=D" at ',' gives "64M" and
// "fs=ext4,dev=D". When no separator is left the second part is empty, which ends its loop.
std::pair<std::string, std::string> SplitAt(const std::string &text, char sep)
{
    size_t pos = text.find(sep);
    if (pos == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, pos), text.substr(pos + 1)};
}

void Mount(const std::string &source, const std::string &target, const char *type,
           unsigned long flags, const std::string &data = "")
{
    if (mount(source.c_str(), target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) !=
        0) {
        Fail("mount " + target);
    }
}

// An absolute name ignores dirFd, so callers with a full path pass AT_FDCWD. O_NOFOLLOW makes the
// call fail when the last part of the name is a symlink.
void WriteFileAt(int dirFd, const std::string &name, const std::string &content, mode_t mode)
{
    int fd =
        openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        Fail("create " + name);
    }
    size_t done = 0;
    // write may take less than it was given, so the loop goes on from where it stopped.
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            close(fd);
            Fail("write " + name);
        }
        done += static_cast<size_t>(n);
    }
    // The umask cuts the mode given to openat, and a file that was there before keeps its old one;
    // this sets it exactly.
    fchmod(fd, mode);
    close(fd);
}

bool ReadFile(const std::string &path, std::string &content)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    content.clear();
    char buf[65536];
    ssize_t n;
    // Reads until the end and not by the file's size, since files under /proc report a size of 0.
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // True only when the end was reached; after a read error content may hold just a part.
    return n == 0;
}

// Copies one directory entry (file, directory tree or symlink) between two
// directory descriptors, so trees can cross into and out of the root after
// the root has been pivoted away from the machine's.
void CopyEntryAt(int srcDir, const std::string &srcName, int dstDir, const std::string &dstName)
{
    // Looks at the entry itself, so a symlink is copied as a link and not as what it points to.
    struct stat st;
    if (fstatat(srcDir, srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail("stat " + srcName);
    }
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
        ssize_t n = readlinkat(srcDir, srcName.c_str(), target.data(), target.size());
        if (n < 0) {
            Fail("readlink " + srcName);
        }
        // symlinkat does not replace an existing name. The result is ignored because the name is
        // often not there.
        unlinkat(dstDir, dstName.c_str(), 0);
        if (symlinkat(std::string(target.data(), static_cast<size_t>(n)).c_str(), dstDir,
                      dstName.c_str()) != 0) {
            Fail("symlink " + dstName);
        }
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        // An existing folder is accepted, so trees merge and several fixtures can fill the same
        // folder.
        if (mkdirat(dstDir, dstName.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) {
            Fail("mkdir " + dstName);
        }
        int from = openat(srcDir, srcName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int to = openat(dstDir, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (from < 0 || to < 0) {
            Fail("open directory " + srcName);
        }
        // closedir also closes the descriptor given to fdopendir, so it gets a duplicate; from is
        // still needed for the entries below.
        DIR *dir = fdopendir(dup(from));
        if (dir == nullptr) {
            Fail("opendir " + srcName);
        }
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                CopyEntryAt(from, name, to, name);
            }
        }
        closedir(dir);
        // Undoes the umask's cut, and gives a folder that was there before the source's mode.
        fchmod(to, st.st_mode & 07777);
        close(from);
        close(to);
        return;
    }
    // Sockets, pipes and device nodes are left out without an error.
    if (!S_ISREG(st.st_mode)) {
        return;
    }
    int in = openat(srcDir, srcName.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Fail("open " + srcName);
    }
    // Taking the old name away first makes a new file, so a symlink or hard link under that name
    // is not written through.
    unlinkat(dstDir, dstName.c_str(), 0);
    int out = openat(dstDir, dstName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                     st.st_mode & 07777);
    if (out < 0) {
        close(in);
        Fail("create " + dstName);
    }
    char buf[65536];
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0) {
        if (write(out, buf, static_cast<size_t>(n)) != n) {
            close(in);
            close(out);
            Fail("write " + dstName);
        }
    }
    fchmod(out, st.st_mode & 07777);
    close(in);
    close(out);
}

// Copies what is in the folder but not the folder itself, so a fixture leaves the mode of the root
// alone.
void CopyTreeContentsAt(int srcDir, int dstDir)
{
    DIR *dir = fdopendir(dup(srcDir));
    if (dir == nullptr) {
        Fail("opendir fixture");
    }
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            CopyEntryAt(srcDir, name, dstDir, name);
        }
    }
    closedir(dir);
}

// The descriptor keeps pointing at its folder after pivot_root, which is how fixtures and outputs
// cross the border. The caller closes it.
int OpenDir(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open " + path);
    }
    return fd;
}

// Fills /dev with a few nodes of the machine and private terminals and shared memory; other
// devices of the machine do not show.
void BuildDev(const std::string &root)
{
    std::string dev = root + "/dev";
    Mount("devtmp", dev, "tmpfs", MS_NOSUID, "mode=0755");
    for (const char *node : {"null", "zero", "full", "random", "urandom", "tty"}) {
        std::string inside = dev + "/" + node;
        // A bind mount needs something to sit on, and for a node an empty file will do.
        WriteFileAt(AT_FDCWD, inside, "", 0666);
        Mount(std::string("/dev/") + node, inside, nullptr, MS_BIND);
    }
    // LoopDevice opens this node after the pivot, when the machine's /dev is gone.
    if (mknod((dev + "/loop-control").c_str(), S_IFCHR | 0660, makedev(10, 237)) != 0) {
        Fail("mknod loop-control");
    }
    MakeDirs(dev + "/shm");
    Mount("shm", dev + "/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    // Pseudo-terminals of the sandbox's own: a private devpts instance, so
    // the terminals a test opens are not the machine's.
    MakeDirs(dev + "/pts");
    Mount("devpts", dev + "/pts", "devpts", MS_NOSUID | MS_NOEXEC,
          "newinstance,ptmxmode=0666,mode=0620");
    // Opening /dev/ptmx must lead to the private devpts instance and not to the machine's.
    symlink("pts/ptmx", (dev + "/ptmx").c_str());
    // These links work once BuildProc has mounted /proc, and lead each process to its own
    // descriptors.
    symlink("/proc/self/fd", (dev + "/fd").c_str());
    symlink("/proc/self/fd/0", (dev + "/stdin").c_str());
    symlink("/proc/self/fd/1", (dev + "/stdout").c_str());
    symlink("/proc/self/fd/2", (dev + "/stderr").c_str());
}

// /proc/sys/kernel becomes a tmpfs holding copies of its top-level switches, so
// fixtures can add vendor switches such as kest_dyn_module.
void BuildProc(const std::string &root)
{
    std::string proc = root + "/proc";
    // The caller is already in the new PID namespace, so this /proc lists only the sandbox's
    // processes.
    Mount("proc", proc, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC);
    std::string kernel = proc + "/sys/kernel";
    std::vector<std::pair<std::string, std::string>> switches;
    if (DIR *dir = opendir(kernel.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string content;
            // Takes plain files only, so subfolders are left out, as are switches that cannot be
            // read. It must run before the tmpfs below covers them.
            if (entry->d_type == DT_REG && ReadFile(kernel + "/" + entry->d_name, content)) {
                switches.emplace_back(entry->d_name, content);
            }
        }
        closedir(dir);
    }
    Mount("kernel-switches", kernel, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0555");
    int dirFd = OpenDir(kernel);
    for (const auto &[name, content] : switches) {
        // These are copies: writing to one changes a file of the sandbox and not the kernel's
        // setting.
        WriteFileAt(dirFd, name, content, 0644);
    }
    close(dirFd);
}

void CopyHostFile(const std::string &path, const std::string &root, mode_t mode)
{
    std::string content;
    // A file the machine does not have, or cannot be read, is passed over.
    if (ReadFile(path, content)) {
        WriteFileAt(AT_FDCWD, root + path, content, mode);
    }
}

// Runs while the machine's tree is still the root and ends by making the stage's root the new one.
// It also changes options: it adds a bind, sorts the binds and fills in the descriptors that later
// steps use after the pivot.
void BuildRoot(const std::string &stage, SandboxLayout &options)
{
    std::string root = stage + "/root";
    MakeDirs(root);
    // The overlay wants its upper and work folders on one file system, so both lie on the stage's
    // tmpfs, outside the new root.
    MakeDirs(stage + "/usr-upper");
    MakeDirs(stage + "/usr-work");
    Mount("rootfs", root, "tmpfs", 0, "mode=0755");
    for (const char *dir : {"usr", "etc", "dev", "proc", "sys", "tmp", "var", "var/log", "var/run",
                            "run", "root", ".sandbox"}) {
        MakeDirs(root + "/" + dir);
    }
    // The machine's /usr is never written: writes land in the overlay's upper layer.
    Mount("usr", root + "/usr", "overlay", 0,
          "lowerdir=/usr,upperdir=" + stage + "/usr-upper,workdir=" + stage + "/usr-work");
    for (const char *dir : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"}) {
        struct stat st;
        if (stat((std::string("/usr/") + dir).c_str(), &st) == 0) {
            // The link is relative, so /bin leads to usr/bin in the overlay. Folders missing from
            // the machine's /usr get no link.
            symlink((std::string("usr/") + dir).c_str(), (root + "/" + dir).c_str());
        }
    }
    // The services' links live in a folder anyone may write, as on the appliance.
    MakeDirs(root + "/var/services");
    // The path still starts with the stage's, so MakeDirs did not see it as /var/services and gave
    // it 0755.
    if (chmod((root + "/var/services").c_str(), 0777) != 0) {
        Fail("chmod /var/services");
    }
    CopyHostFile("/etc/passwd", root, 0644);
    CopyHostFile("/etc/group", root, 0644);
    CopyHostFile("/etc/ld.so.cache", root, 0644);
    // Programs such as awk reach their implementation through these links,
    // the machine's own, bound as the other folders of the machine are.
    struct stat alternatives;
    if (lstat("/etc/alternatives", &alternatives) == 0 && S_ISDIR(alternatives.st_mode)) {
        options.binds.push_back({"/etc/alternatives", "/etc/alternatives"});
    }
    WriteFileAt(AT_FDCWD, root + "/etc/hosts", "127.0.0.1\tlocalhost\n", 0644);
    BuildDev(root);
    BuildProc(root);
    Mount("tmp", root + "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");

    // A folder's path is shorter than any path below it, so the outer bind comes first: "/src" (4)
    // before "/src/build" (10). The other way round the outer mount would hide the inner one. The
    // inner folder must then exist in the outer one, which is read-only by that time.
    std::sort(options.binds.begin(), options.binds.end(),
              [](const Bind &a, const Bind &b) { return a.inside.size() < b.inside.size(); });
    std::string bindList;
    for (const Bind &bind : options.binds) {
        std::string target = root + bind.inside;
        MakeDirs(target);
        Mount(bind.host, target, nullptr, MS_BIND | MS_REC);
        // The kernel ignores the read-only flag when a bind is made, so a second call has to set
        // it.
        Mount("", target, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY);
        bindList += bind.inside + "\n";
    }
    WriteFileAt(AT_FDCWD, root + kBindsFile, bindList, 0444);

    // What crosses the root's border later is opened now, while the machine's
    // tree is still reachable.
    for (const std::string &fixture : options.fixtures) {
        options.fixtureFds.push_back(OpenDir(fixture));
    }
    for (BlockDevice &device : options.blockDevices) {
        device.fd = open(device.image.c_str(), O_RDWR | O_CLOEXEC);
        if (device.fd < 0) {
            Fail("open " + device.image);
        }
    }
    for (Output &output : options.outputs) {
        std::string host = output.host;
        // "/tmp/out/" becomes "/tmp/out", so the last part is a name; a lone "/" is kept.
        while (host.size() > 1 && host.back() == '/') {
            host.pop_back();
        }
        const std::string parent = kest::base::PathFolder(host);
        output.hostName = kest::base::PathName(host);
        // This is the machine's own tree: missing parents of an output are made there before the
        // command runs.
        MakeDirs(parent);
        output.hostDirFd = OpenDir(parent);
    }

    // With "." for both, the old root ends up stacked on the new one at the same place. The
    // unmount then detaches the old root, and the last chdir steps into what is left.
    if (chdir(root.c_str()) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
        umount2(".", MNT_DETACH) != 0 || chdir("/") != 0) {
        Fail("pivot_root");
    }
}

// A new network namespace starts with "lo" down. The socket only serves to carry the ioctls, and
// reading the flags first keeps the others as they were.
void BringLoopbackUp()
{
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        Fail("socket");
    }
    ifreq request;
    memset(&request, 0, sizeof request);
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(sock, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags |= IFF_UP;
        ioctl(sock, SIOCSIFFLAGS, &request);
    }
    close(sock);
}

// /sys stays a plain folder for fixtures, but shows the network namespace's
// own devices from sysfs, read-only.
void BuildSysNet()
{
    const std::string sysfs = "/.sandbox/sysfs";
    MakeDirs(sysfs);
    // sysfs shows the network namespace of whoever mounts it, so this must come after RunInit's
    // unshare.
    Mount("sysfs", sysfs, "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY);
    // Entries of class/net are links into the devices tree, so both folders are needed for them to
    // resolve.
    for (const char *dir : {"class/net", "devices/virtual/net"}) {
        std::string view = std::string("/sys/") + dir;
        MakeDirs(view);
        Mount(sysfs + "/" + dir, view, nullptr, MS_BIND);
        Mount("", view, nullptr,
              MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC);
    }
    // The two binds are mounts of their own and stay when the full sysfs goes.
    if (umount2(sysfs.c_str(), MNT_DETACH) != 0 || rmdir(sysfs.c_str()) != 0) {
        Fail("hide sysfs");
    }
}

// Volumes are mounted in the order given, so one that lies inside another must come after it. The
// loops belong to the caller and hold the devices while the sandbox runs.
void MountVolumes(const SandboxLayout &options, std::vector<std::unique_ptr<LoopDevice>> &loops)
{
    int image = 0;
    for (const Volume &volume : options.volumes) {
        if (volume.fstype == "tmpfs") {
            kest::sandbox::MountTmpfs(volume.path, volume.bytes,
                                      volume.device.empty() ? "tmpfs" : volume.device);
            continue;
        }
        // Only volumes with an image are counted: tmpfs, ext4, ext3 give no file, volume0.img and
        // volume1.img.
        std::string file = "/.sandbox/volume" + std::to_string(image++) + ".img";
        kest::sandbox::MakeFilesystemImage(file, volume.bytes, volume.fstype);
        // With no device name the node becomes "/dev/loop<N>", and Node() below tells which.
        loops.push_back(std::make_unique<LoopDevice>(file, volume.device));
        MakeDirs(volume.path);
        Mount(loops.back()->Node(), volume.path, volume.fstype.c_str(), 0);
    }
    for (const BlockDevice &device : options.blockDevices) {
        loops.push_back(std::make_unique<LoopDevice>(device.fd, device.node));
        close(device.fd);
    }
}

// Takes the place of a log daemon: syslog(3) sends its records to /dev/log. The socket does not
// block, so that DrainSyslog can stop once it is empty.
int OpenSyslogSocket()
{
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) {
        Fail("socket");
    }
    sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, "/dev/log", sizeof addr.sun_path - 1);
    if (bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        Fail("bind /dev/log");
    }
    // Programs that have given up root must be able to log too.
    chmod("/dev/log", 0666);
    int buffer = 1 << 20;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    return sock;
}

// A record as syslog(3) sends it: "<PRI>Mmm dd hh:mm:ss ident[pid]: text".
// Stored as one line "<PRI>ident: text" with backslash and newline escaped.
std::string FormatRecord(const char *data, size_t size)
{
    std::string record(data, size);
    // Stands for the priority when the record does not begin with one.
    std::string pri = "<?>";
    std::string rest = record;
    if (!record.empty() && record[0] == '<') {
        size_t end = record.find('>');
        // A priority has at most three digits: in "<191>" the bracket closes at 4.
        if (end != std::string::npos && end < 5) {
            pri = record.substr(0, end + 1);
            rest = record.substr(end + 1);
        }
    }
    // Skip the timestamp "Mmm dd hh:mm:ss ".
    if (rest.size() >= 16 && rest[3] == ' ' && rest[6] == ' ' && rest[9] == ':' &&
        rest[12] == ':' && rest[15] == ' ') {
        // "Jan  2 03:04:05 " is 16 characters long. So "<13>Jan  2 03:04:05 app[7]: hi" is stored
        // as "<13>app[7]: hi", which does not depend on the clock.
        rest = rest.substr(16);
    }
    std::string line = pri;
    for (char c : rest) {
        // Escaping the backslash as well keeps a real newline apart from a backslash and an "n" in
        // the text.
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

void DrainSyslog(int sock, int logFd)
{
    char buf[65536];
    for (;;) {
        // Each call takes one whole record; on an empty socket it fails at once, which ends the
        // loop.
        ssize_t n = recv(sock, buf, sizeof buf, 0);
        if (n < 0) {
            return;
        }
        std::string line = FormatRecord(buf, static_cast<size_t>(n));
        if (write(logFd, line.data(), line.size()) < 0) {
            return;
        }
    }
}

void CopyOutputs(const SandboxLayout &options)
{
    int rootFd = OpenDir("/");
    for (const Output &output : options.outputs) {
        try {
            // Without its leading slash "/var/log/x" is looked up from rootFd, while hostDirFd
            // still leads to the machine's folder. A failed copy is reported, and neither stops
            // the others nor changes the command's status.
            CopyEntryAt(rootFd, output.inside.substr(1), output.hostDirFd, output.hostName);
        } catch (const std::exception &error) {
            fprintf(stderr, "kest-sandbox: cannot copy out %s: %s\n", output.inside.c_str(),
                    error.what());
        }
    }
    close(rootFd);
}

// The command's side of the fork: the caller's signal mask, the command's
// environment and working directory, none of the init's descriptors.
[[noreturn]] void StartCommand(const SandboxLayout &options, const sigset_t &oldMask,
                               const std::vector<int> &initFds, const std::function<void()> &start)
{
    for (int fd : initFds) {
        // Closed by hand because start need not exec, and close-on-exec would then not help.
        close(fd);
    }
    // A blocked signal stays blocked across exec, so the init's mask must not be passed on.
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    // Collected before clearenv, since it reads the environment that is about to be emptied.
    std::vector<std::string> env = CommandEnvironment(options);
    clearenv();
    for (const std::string &entry : env) {
        size_t equals = entry.find('=');
        // Later entries replace earlier ones, so a PATH given with --env wins over the built-in
        // one.
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // Empty means that RunInit has already entered the caller's folder, which the fork handed
    // down.
    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) {
        fprintf(stderr, "kest-sandbox: chdir %s: %s\n", options.workdir.c_str(), strerror(errno));
        _exit(kSetupFailed);
    }
    start();
    // start is expected to exec or exit; if it returns, that counts as a failed setup.
    _exit(kSetupFailed);
}

}  // namespace

// "/volume1=64M,fs=ext4" splits into the path and "64M,fs=ext4", then into 67108864 bytes and the
// attribute "fs=ext4". Each round of the loop takes one attribute off the front, and a repeated
// key keeps its last value.
Volume ParseVolume(const std::string &text)
{
    auto [path, rest] = SplitAt(text, '=');
    if (path.empty() || path[0] != '/' || rest.empty()) {
        throw std::runtime_error("bad --volume " + text);
    }
    Volume volume;
    volume.path = path;
    auto [size, attrs] = SplitAt(rest, ',');
    volume.bytes = ParseSize(size);
    while (!attrs.empty()) {
        auto [attr, more] = SplitAt(attrs, ',');
        auto [key, value] = SplitAt(attr, '=');
        if (key == "fs") {
            volume.fstype = value;
        } else if (key == "dev") {
            volume.device = value;
        } else {
            throw std::runtime_error("bad --volume attribute " + attr);
        }
        attrs = more;
    }
    static const char *kTypes[] = {"tmpfs", "ext2", "ext3", "ext4"};
    // Checked after the loop, so it judges the type that finally holds. The type also becomes part
    // of the mkfs program's name.
    if (std::find(std::begin(kTypes), std::end(kTypes), volume.fstype) == std::end(kTypes)) {
        throw std::runtime_error("unsupported volume file system " + volume.fstype);
    }
    return volume;
}

// Starts from fixed values, so tests see the same time zone, language and PATH whoever runs them.
std::vector<std::string> CommandEnvironment(const SandboxLayout &layout)
{
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "TZ=UTC", "HOME=/root",
                                    "LANG=C"};
    static const char *kPassed[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                    "GTEST_",       "KEST_",         "TERM"};
    for (char **entry = environ; *entry; ++entry) {
        for (const char *prefix : kPassed) {
            // Compares beginnings, so "GTEST_" lets a whole family of variables through.
            if (strncmp(*entry, prefix, strlen(prefix)) == 0) {
                env.push_back(*entry);
                break;
            }
        }
    }
    // Comes last because StartCommand lets the later entry win.
    env.insert(env.end(), layout.env.begin(), layout.env.end());
    return env;
}

// An appliance's kernel may follow any link and link any file: the
// machine's switches, which no namespace holds, are turned off once and
// left so (turning them back on under another sandbox would change its
// kernel mid-test). A machine that refuses keeps its own.
void AsTheApplianceKernel()
{
    for (const char *path :
         {"/proc/sys/fs/protected_hardlinks", "/proc/sys/fs/protected_symlinks"}) {
        std::string value;
        // Writes only when the switch is not already off.
        if (ReadFile(path, value) && value != "0\n") {
            int fd = open(path, O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                (void)!write(fd, "0\n", 2);
                close(fd);
            }
        }
    }
}

// Builds the sandbox, forks the command and then serves as the init of the PID namespace until the
// command ends. Returns the command's raw wait status, which main decodes; a failed setup throws.
// The order of the steps matters, since each relies on mounts or namespaces made before it.
int RunInit(const std::string &stage, SandboxLayout &options, const std::function<void()> &start)
{
    // If the launcher is killed this process goes too, and the kernel then ends everything else in
    // the PID namespace.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // As ps names it, whoever started it.
    prctl(PR_SET_NAME, "kest-sandbox");
    if (unshare(CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWNET) != 0) {
        Fail("cannot create the mount, IPC, UTS and network namespaces");
    }
    // Must come before the first mount: on a shared tree the mounts below would also appear in the
    // machine's namespace.
    Mount("", "/", nullptr, MS_REC | MS_PRIVATE);
    AsTheApplianceKernel();
    Mount("kest-sandbox", stage, "tmpfs", 0, "mode=0700");
    BuildRoot(stage, options);
    if (sethostname(kHostname, strlen(kHostname)) != 0) {
        Fail("sethostname");
    }
    BringLoopbackUp();
    BuildSysNet();
    std::vector<std::unique_ptr<LoopDevice>> loops;
    // Volumes come before the fixtures, so that fixture files land on them and are not hidden
    // underneath.
    MountVolumes(options, loops);
    if (options.workdir.empty() &&
        (options.callerDir.empty() || chdir(options.callerDir.c_str()) != 0)) {
        options.workdir = "/";
    }
    int rootFd = OpenDir("/");
    for (int fixture : options.fixtureFds) {
        // Fixtures are copied in the order given, and a later one replaces files of an earlier
        // one.
        CopyTreeContentsAt(fixture, rootFd);
        close(fixture);
    }
    options.fixtureFds.clear();
    close(rootFd);
    int logSock = OpenSyslogSocket();
    int logFd = open(kSyslogFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) {
        Fail("create syslog file");
    }
    WriteFileAt(AT_FDCWD, kMarker, "kest-sandbox\n", 0444);

    sigset_t mask;
    sigset_t oldMask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGCHLD);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    // Blocked before the fork, so a command that ends at once still leaves its SIGCHLD waiting for
    // the signalfd.
    sigprocmask(SIG_BLOCK, &mask, &oldMask);
    int sigFd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (sigFd < 0) {
        Fail("signalfd");
    }
    // Gathers the descriptors the command must not hold, among them those that lead into the
    // machine's folders.
    std::vector<int> initFds = {sigFd, logSock, logFd};
    for (const auto &loop : loops) {
        initFds.push_back(loop->Fd());
    }
    for (const Output &output : options.outputs) {
        initFds.push_back(output.hostDirFd);
    }
    // Text still in a buffer would otherwise be copied by the fork and could be printed twice.
    fflush(nullptr);
    pid_t command = fork();
    if (command < 0) {
        Fail("fork");
    }
    if (command == 0) {
        StartCommand(options, oldMask, initFds, start);
    }

    int status = -1;
    bool ended = false;
    // Waits on signals and log records together, so the log is emptied while the command runs and
    // its senders do not stall on a full socket.
    while (!ended) {
        pollfd fds[2] = {{sigFd, POLLIN, 0}, {logSock, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            Fail("poll");
        }
        if (fds[1].revents & POLLIN) {
            DrainSyslog(logSock, logFd);
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(sigFd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD) {
                // SIGTERM, SIGINT and SIGHUP are passed on to the command, and the loop waits for
                // it to end. It is reaped only below, so its number is still its own.
                kill(command, static_cast<int>(info.ssi_signo));
            }
            int childStatus;
            pid_t pid;
            // Orphans in the namespace become children of this process and must be reaped as well.
            // Several ended children may share one SIGCHLD, so the loop runs until none is left;
            // only the command's own end stops the wait.
            while ((pid = waitpid(-1, &childStatus, WNOHANG)) > 0) {
                if (pid == command) {
                    status = childStatus;
                    ended = true;
                }
            }
        }
    }
    // Records sent just before the command ended may still be in the socket. They are stored
    // before the outputs are copied, so an --out of the log has them.
    DrainSyslog(logSock, logFd);
    close(logFd);
    CopyOutputs(options);
    return status;
}

}  // namespace kest::sandbox
