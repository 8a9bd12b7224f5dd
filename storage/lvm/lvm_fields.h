#ifndef KEST_STORAGE_LVM_FIELDS_H
#define KEST_STORAGE_LVM_FIELDS_H

// The fields of the LVM tools' report lines.

#include <string>
#include <vector>

namespace kest::storage {

// The non-empty fields of a tool's line split at any of the separators.
std::vector<std::string> LvmFields(const std::string &line, const char *separators);

}  // namespace kest::storage

#endif
