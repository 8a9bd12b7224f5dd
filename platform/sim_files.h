#ifndef PLATFORM_SIM_FILES_H
#define PLATFORM_SIM_FILES_H

// File helpers of the simulations, whose state lives in small files beside
// the devices. They keep errno from the failing call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::simfiles {

// The folder of a path ("." for a bare name).
std::string DirOf(const std::string &path);

// The whole content of a file.
bool ReadAll(const std::string &path, std::string &content);
bool ReadAll(const std::string &path, std::vector<uint8_t> &content);

// Whole ranges of an open file, whatever the calls return in pieces; a read
// past the end fails with EIO.
bool ReadRange(int fd, void *data, size_t size, uint64_t at);
bool WriteRange(int fd, const void *data, size_t size, uint64_t at);

// Rewrites a file in place (the inode stays, so open descriptors see it).
bool WriteAll(const std::string &path, const void *data, size_t size);
bool WriteAll(const std::string &path, const std::string &content);

// Appends each line and a newline.
bool AppendLines(const std::string &path, const std::vector<std::string> &lines);

// The non-empty lines of a text.
std::vector<std::string> Lines(const std::string &text);

// An exclusive flock on the file `lock` of a folder, held while the object
// lives; the folder is made when asked.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    ~FolderLock();
    // 0, or -1 with errno.
    int Take(const std::string &dir, bool create);

private:
    int fd_ = -1;
};

}  // namespace kest::simfiles

#endif
