/*
 * Turns size texts, folder paths and image files into mounted volumes and block devices.
 * MountTmpfs makes its mount point with MakeDirs, which asks ApplianceFolderMode for the mode of
 * each folder it creates. For a real file system, MakeFilesystemImage first writes an image, a
 * LoopDevice then attaches it to a block node, and the caller mounts that node. The LoopDevice
 * must stay alive until the mount is made, since its open descriptor is what holds the attachment.
 */
#include "mounts.h"

#include "run_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kest::sandbox {

namespace {

// Reads errno, so nothing that may change it should run between the failed call and this one.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

constexpr unsigned kLoopMajor = 7;

}  // namespace

uint64_t ParseSize(const std::string &text)
{
    if (text.empty()) {
        throw std::runtime_error("empty size");
    }
    size_t used = 0;
    unsigned long long value = 0;
    try {
        // stoull stores in used how many characters it read, and the rest is the unit. "64M" gives
        // 64 with "M" left over, so 64 * 1048576 = 67108864; "10MB" leaves "MB" and is refused.
        value = std::stoull(text, &used, 10);
    } catch (const std::exception &) {
        throw std::runtime_error("bad size: " + text);
    }
    std::string unit = text.substr(used);
    uint64_t scale = 1;
    if (unit == "K" || unit == "k") {
        scale = 1024;
    } else if (unit == "M" || unit == "m") {
        scale = 1024 * 1024;
    } else if (unit == "G" || unit == "g") {
        scale = 1024ull * 1024 * 1024;
    } else if (!unit.empty()) {
        throw std::runtime_error("bad size unit: " + text);
    }
    return value * scale;
}

// Judges by the text of the path alone, so a path seen through a prefix such as the stage folder
// does not count as on a volume.
mode_t ApplianceFolderMode(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    if (name == "@eaDir" || name == "@tmp" || path == "/var/services") {
        return 0777;
    }
    // A folder right on a volume is a share's, but for the system's own
    // ("@database", "upd@te", ".kest").
    const bool onVolume = slash != std::string::npos && path.rfind("/volume", 0) == 0 &&
                          path.find('/', 1) == slash && slash > 7;
    // For "/volume1/photo" the last slash is also the first after the start, at 8, so the folder
    // gets 0777. "/volume1/photo/a" has a later last slash, and in "/volume/photo" it sits at 7,
    // so no name follows "/volume"; both get 0755.
    return onVolume && !name.empty() && name.find('@') == std::string::npos && name[0] != '.'
               ? 0777
               : 0755;
}

void MakeDirs(const std::string &path)
{
    // Starting at 1 skips the leading slash: "/a/b" tries "/a" at 2 and "/a/b" at 4. An empty path
    // makes nothing.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string prefix = path.substr(0, pos);
            const mode_t mode = ApplianceFolderMode(prefix);
            if (mkdir(prefix.c_str(), mode) == 0) {
                // mkdir takes the umask's bits away, so 0777 needs a chmod to come out whole.
                // Folders that were there before keep their mode.
                if (mode != 0755 && chmod(prefix.c_str(), mode) != 0) {
                    Fail("chmod " + prefix);
                }
            } else if (errno != EEXIST) {
                Fail("mkdir " + prefix);
            }
        }
    }
}

void MountTmpfs(const std::string &path, uint64_t bytes, const std::string &source)
{
    MakeDirs(path);
    std::string options = "mode=0755,size=" + std::to_string(bytes);
    if (mount(source.c_str(), path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        Fail("mount tmpfs at " + path);
    }
}

void MakeFilesystemImage(const std::string &image, uint64_t bytes, const std::string &fstype,
                         const std::vector<std::string> &mkfsOptions)
{
    int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail("create " + image);
    }
    // Growing the empty file leaves a hole, so the image takes up disk space only as blocks are
    // written.
    int rc = ftruncate(fd, static_cast<off_t>(bytes));
    close(fd);
    if (rc != 0) {
        Fail("size " + image);
    }
    std::string mkfs = "/sbin/mkfs." + fstype;
    // -F lets mkfs work on a plain file without asking, and -q keeps it quiet. The full path above
    // is needed because RunProgram does not search PATH.
    std::vector<std::string> argv = {mkfs, "-q", "-F"};
    argv.insert(argv.end(), mkfsOptions.begin(), mkfsOptions.end());
    argv.push_back(image);
    if (RunProgram(argv) != 0) {
        throw std::runtime_error(mkfs + " failed on " + image);
    }
}

LoopDevice::LoopDevice(int imageFd, const std::string &node)
{
    Attach(imageFd, node);
}

LoopDevice::LoopDevice(const std::string &image, const std::string &node)
    : LoopDevice(image, node, 0, 0)
{
}

LoopDevice::LoopDevice(const std::string &image, const std::string &node, uint64_t offset,
                       uint64_t size)
{
    int imageFd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (imageFd < 0) {
        Fail("open " + image);
    }
    try {
        Attach(imageFd, node, offset, size);
    } catch (...) {
        // The kernel takes its own reference to the image, so this descriptor is closed on success
        // and on failure alike.
        close(imageFd);
        throw;
    }
    close(imageFd);
}

// Asks for a free loop index, makes a node for it and binds the image to it. The members are set
// only on success, so fd_ stays -1 after a throw.
void LoopDevice::Attach(int imageFd, const std::string &node, uint64_t offset, uint64_t size)
{
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        Fail("open /dev/loop-control");
    }
    // Another sandbox may take the same free device between our two calls:
    // the configure then fails with EBUSY and we ask again.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int index = ioctl(control, LOOP_CTL_GET_FREE);
        if (index < 0) {
            close(control);
            Fail("LOOP_CTL_GET_FREE");
        }
        std::string path = node.empty() ? "/dev/loop" + std::to_string(index) : node;
        // A node left by an earlier try may carry another index, and mknod does not replace an
        // existing name.
        unlink(path.c_str());
        if (mknod(path.c_str(), S_IFBLK | 0660, makedev(kLoopMajor, index)) != 0) {
            close(control);
            Fail("mknod " + path);
        }
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            close(control);
            Fail("open " + path);
        }
        loop_config config;
        memset(&config, 0, sizeof config);
        config.fd = static_cast<unsigned>(imageFd);
        // Autoclear makes the kernel detach the device at its last close, which is why fd is kept
        // open in fd_.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        config.info.lo_offset = offset;
        // A limit of 0 means up to the end of the image.
        config.info.lo_sizelimit = size;
        if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            close(control);
            node_ = path;
            index_ = index;
            fd_ = fd;
            return;
        }
        // close may change errno, so it is kept for the test and put back before Fail reads it.
        int err = errno;
        close(fd);
        if (err != EBUSY) {
            close(control);
            errno = err;
            Fail("LOOP_CONFIGURE " + path);
        }
    }
    close(control);
    errno = EBUSY;
    Fail("no free loop device");
}

// Lets go of the descriptor only: a mount keeps the device attached, and the node stays in its
// folder.
LoopDevice::~LoopDevice()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

}  // namespace kest::sandbox
