#ifndef KEST_TESTS_MOUNTS_H
#define KEST_TESTS_MOUNTS_H

// Mount helpers shared by the sandbox launcher and by tests running inside it:
// volumes of a chosen size and block devices backed by image files. They
// throw std::runtime_error on failure.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::sandbox {

// "4096", "512K", "64M", "1G" (binary units); throws on anything else.
uint64_t ParseSize(const std::string &text);

// Every missing folder of the path, each with the mode the appliance gives
// it (ApplianceFolderMode).
void MakeDirs(const std::string &path);
// 0777 for a share's folder (right on a volume), an "@eaDir" or "@tmp" and
// /var/services, as the appliance makes them; 0755 for the rest.
mode_t ApplianceFolderMode(const std::string &path);

// A tmpfs of `bytes` at `path` (created when missing); `source` is the device
// name /proc/mounts shows for it.
void MountTmpfs(const std::string &path, uint64_t bytes, const std::string &source = "tmpfs");

// A sparse image file of `bytes` holding a new file system of `fstype`
// (ext2, ext3 or ext4), made with the machine's mkfs and any extra options
// (for example {"-I", "128"}: inodes without room for a creation time).
void MakeFilesystemImage(const std::string &image, uint64_t bytes, const std::string &fstype,
                         const std::vector<std::string> &mkfsOptions = {});

// A loop device over an image file, reachable as a block node of our choosing
// (for example /dev/kestboot2). The kernel detaches the device once this
// object and every mount of it are gone.
class LoopDevice {
public:
    // `imageFd` stays owned by the caller; `node` is created (replaced when it
    // exists); an empty node makes "/dev/loop<N>".
    LoopDevice(int imageFd, const std::string &node);
    LoopDevice(const std::string &image, const std::string &node);
    // The window of `size` bytes at `offset` of the image: a partition of a
    // disk image.
    LoopDevice(const std::string &image, const std::string &node, uint64_t offset, uint64_t size);
    ~LoopDevice();
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    const std::string &Node() const { return node_; }
    int Index() const { return index_; }
    int Fd() const { return fd_; }

private:
    void Attach(int imageFd, const std::string &node, uint64_t offset = 0, uint64_t size = 0);

    std::string node_;
    int index_ = -1;
    int fd_ = -1;
};

}  // namespace kest::sandbox

#endif
