#ifndef KEST_SHARES_EA_NATIVE_ATTRS_H
#define KEST_SHARES_EA_NATIVE_ATTRS_H

// The native attributes of a file on an HFS+ volume, as the metadata copy
// reads them.

#include <cstdint>
#include <string>
#include <vector>

namespace kest::shares::ea {

// The names of the path's attributes. A file's resource fork is among them
// whenever the file has one, whether or not the kernel's listing names it.
// False (the code set) when they cannot be listed.
bool NativeAttributeNames(const char *path, std::vector<std::string> &names);

enum class ValueRead { kOk, kFailed, kNoMemory };

// The value of one attribute into a buffer that grows as needed; a failure
// is logged.
ValueRead NativeAttributeValue(const char *path, const std::string &name,
                               std::vector<uint8_t> &value);

}  // namespace kest::shares::ea

#endif
