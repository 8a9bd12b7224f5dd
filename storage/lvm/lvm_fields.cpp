/*
 * Splits a report line at any character of the separator set. Empty fields are dropped, so "a||b"
 * split at "|" gives two fields, not three.
 */
#include "lvm_fields.h"

namespace kest::storage {

std::vector<std::string> LvmFields(const std::string &line, const char *separators)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find_first_of(separators, at);
        if (end == std::string::npos) {
            end = line.size();
        }
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        at = end + 1;
    }
    return fields;
}

}  // namespace kest::storage
