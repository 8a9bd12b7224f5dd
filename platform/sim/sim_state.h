#ifndef KEST_PLATFORM_SIM_STATE_H
#define KEST_PLATFORM_SIM_STATE_H

// The state of a small device simulation: "key value" lines in <dir>/state.
// A SimState holds an exclusive flock of <dir>/lock from construction to
// destruction, so a test and the processes it starts see one device; Save
// replaces the file by a rename, so a process killed in the middle leaves
// either the old state or the new one.

#include <cstdint>
#include <map>
#include <string>

namespace kest::platform {

class SimState {
public:
    // Locks and loads; creates the folder when `create` is set. Check Ok().
    SimState(const std::string &dir, bool create);
    ~SimState();
    SimState(const SimState &) = delete;
    SimState &operator=(const SimState &) = delete;

    // False (with errno) when the folder could not be locked or read.
    bool Ok() const { return ok_; }

    bool Has(const std::string &key) const { return values_.count(key) != 0; }
    std::string Text(const std::string &key, const std::string &fallback = "") const;
    // A number written in C form (decimal or 0x hexadecimal).
    uint32_t Number(const std::string &key, uint32_t fallback = 0) const;
    void Set(const std::string &key, const std::string &value) { values_[key] = value; }
    void SetNumber(const std::string &key, uint32_t value);
    void EraseWithPrefix(const std::string &prefix);
    void Clear() { values_.clear(); }
    // Adds one to a counter and returns its new value.
    uint32_t Count(const std::string &key);

    // Writes the state back: true, or false with errno.
    bool Save();

private:
    std::string dir_;
    int lockFd_ = -1;
    bool ok_ = false;
    std::map<std::string, std::string> values_;
};

// Appends one line to a file of the state folder: true, or false with errno.
bool SimAppendLine(const std::string &path, const std::string &line);
// Every line of a file (none when it does not exist).
std::string SimReadFile(const std::string &path);
// Replaces a file's content in place: true, or false with errno.
bool SimWriteFile(const std::string &path, const std::string &content);

}  // namespace kest::platform

#endif
