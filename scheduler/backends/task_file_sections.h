#ifndef KEST_SCHEDULER_TASK_FILE_SECTIONS_H
#define KEST_SCHEDULER_TASK_FILE_SECTIONS_H

// The task file's content read once and kept, so that a list of N tasks costs one
// reading of the file and not N. The headers and the sections read as the
// settings-file readers give them (QLIBCFileEnumSection, QLIBCFileGetSection).

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qlib_szhash.h"

namespace kest::scheduler {

class TaskFileSections {
public:
    // Takes a file's whole content. 0, or -1 with QLIB_ERR_BUFFER_TOO_SMALL
    // for a header of 1024 bytes or more.
    int Parse(std::string content);

    // Every header's name, in the file's order (a repeated one each time).
    const std::vector<std::string> &Names() const { return names_; }

    // The pairs of the first section of that name into *ppHash (cleared
    // first): their number, 0 for a missing or empty section, or -1 (QLIB_ERR_OUT_OF_MEMORY).
    int Section(const std::string &name, QLIBSZHASH **ppHash) const;

private:
    // The line of content_ that begins at `at`, with its newline when it
    // has one. Lines are found again rather than kept: memory a call has not
    // touched before is what a list of thousands of tasks pays for most.
    std::string_view LineAt(size_t at) const;

    std::string content_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, size_t> firstHeader_;  // name to its next line
    mutable std::string pair_;                             // the line a section's pair is split in
};

}  // namespace kest::scheduler

#endif
