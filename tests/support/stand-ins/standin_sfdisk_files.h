#ifndef KEST_TESTS_STANDIN_SFDISK_FILES_H
#define KEST_TESTS_STANDIN_SFDISK_FILES_H

// What the sfdisk stand-in and its fixture share: where the listings set by
// a test and the failing calls are kept, and the listing line's form.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kest::test {

constexpr const char *kSfdiskListed = "/.sandbox/sfdisk";
constexpr const char *kSfdiskFailures = "/.sandbox/sfdisk-failures";

inline std::string SfdiskListingFile(const std::string &disk, int number)
{
    return std::string(kSfdiskListed) + "/" + disk + "/" + std::to_string(number);
}

// Columns padded as the tool pads them: runs of blanks between fields.
inline std::string SfdiskListingLine(const std::string &disk, int number, uint64_t start,
                                     uint64_t size, unsigned type)
{
    char line[256];
    snprintf(line, sizeof line, "/dev/%s%d %12llu %12llu  %x  Linux", disk.c_str(), number,
             static_cast<unsigned long long>(start), static_cast<unsigned long long>(size), type);
    return line;
}

}  // namespace kest::test

#endif
