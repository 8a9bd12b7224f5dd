#ifndef KEST_TESTS_BOOT_PARTITION_H
#define KEST_TESTS_BOOT_PARTITION_H

// The boot partition of a USB-boot model as a real block device: an ext2
// image behind a loop device (by default at /dev/kestboot2). Its files are
// written and read through a private mount of the same device.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sandbox/mounts.h"

namespace kest::test {

class BootPartition {
public:
    explicit BootPartition(uint64_t bytes = 8ull << 20, const std::string &node = "/dev/kestboot2");
    ~BootPartition();
    BootPartition(const BootPartition &) = delete;
    BootPartition &operator=(const BootPartition &) = delete;

    // Writes the files (name to content) at the partition's top.
    void Write(const std::map<std::string, std::string> &files);
    void Remove(const std::string &name);
    // The regular files at the partition's top, name to content.
    std::map<std::string, std::string> Files();

    const std::string &Node() const { return loop_->Node(); }

private:
    template <typename Body>
    void Mounted(Body body);

    std::string image_;
    std::unique_ptr<sandbox::LoopDevice> loop_;
};

// True when something is mounted at `path` (read from /proc/self/mountinfo).
bool IsMountPoint(const std::string &path);

// The value of the first semaphore of the System V set under `key`; -1 when
// there is no such set.
int SemaphoreValue(int key);

}  // namespace kest::test

#endif
