/*
 * Holds a folder's state as a map in memory, between a locked load and an explicit save. The
 * constructor takes the lock before it reads, the getters and setters work on the map alone, and
 * Save writes the whole map out. Changes that were not saved are lost with the object. The free
 * functions at the end do the plain file work, here and for other callers.
 */
#include "sim_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "full_io.h"
#include "unique_fd.h"

namespace kest::platform {

SimState::SimState(const std::string &dir, bool create) : dir_(dir)
{
    if (create && mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        return;
    }
    // The lock has a file of its own because Save replaces the state file by a rename, and a lock
    // on the old file would not cover the new one.
    lockFd_ = open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0) {
        return;
    }
    std::istringstream lines(SimReadFile(dir + "/state"));
    for (std::string line; std::getline(lines, line);) {
        // The first space splits, so a value may hold spaces: "a b c" gives key "a" and value "b
        // c". A line without a space is skipped.
        size_t space = line.find(' ');
        if (space != std::string::npos) {
            values_[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    ok_ = true;
}

SimState::~SimState()
{
    if (lockFd_ >= 0) {
        base::ErrnoKeeper keep;
        close(lockFd_);
    }
}

std::string SimState::Text(const std::string &key, const std::string &fallback) const
{
    auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
}

uint32_t SimState::Number(const std::string &key, uint32_t fallback) const
{
    auto found = values_.find(key);
    if (found == values_.end()) {
        return fallback;
    }
    // Base 0 reads "0x1f" as 31 and "010" as octal 8. Text that is no number gives 0, not the
    // fallback.
    return static_cast<uint32_t>(strtoul(found->second.c_str(), nullptr, 0));
}

void SimState::SetNumber(const std::string &key, uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    values_[key] = text;
}

void SimState::EraseWithPrefix(const std::string &prefix)
{
    // The map is sorted, so the keys with the prefix stand together and the loop can stop at the
    // first other key.
    for (auto it = values_.lower_bound(prefix);
         it != values_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it = values_.erase(it);
    }
}

uint32_t SimState::Count(const std::string &key)
{
    // A missing counter reads as 0, so the first call returns 1.
    uint32_t value = Number(key) + 1;
    SetNumber(key, value);
    return value;
}

bool SimState::Save()
{
    std::string text;
    for (const auto &[key, value] : values_) {
        text += key + " " + value + "\n";
    }
    std::string temporary = dir_ + "/state.new";
    if (!SimWriteFile(temporary, text)) {
        return false;
    }
    return rename(temporary.c_str(), (dir_ + "/state").c_str()) == 0;
}

bool SimAppendLine(const std::string &path, const std::string &line)
{
    base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        return false;
    }
    bool ok = base::WriteAll(fd.Get(), line + "\n");
    base::ErrnoKeeper keep;
    fd.Reset();
    return ok;
}

std::string SimReadFile(const std::string &path)
{
    std::string content;
    base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Valid()) {
        base::ReadAll(fd.Get(), &content);
    }
    return content;
}

bool SimWriteFile(const std::string &path, const std::string &content)
{
    base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        return false;
    }
    bool ok = base::WriteAll(fd.Get(), content);
    base::ErrnoKeeper keep;
    fd.Reset();
    return ok;
}

}  // namespace kest::platform
