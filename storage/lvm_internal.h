#ifndef KEST_STORAGE_LVM_INTERNAL_H
#define KEST_STORAGE_LVM_INTERNAL_H

// What the LVM queries share.

#include <string>
#include <vector>

namespace kest::storage {

// The non-empty fields of a tool's line split at any of the separators.
std::vector<std::string> LvmFields(const std::string &line, const char *separators);

}  // namespace kest::storage

#endif
