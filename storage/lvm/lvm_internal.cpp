/*
 * Cuts report lines into fields, recognises group paths by their spelling, and runs vgchange for
 * one group or for all of them. The three functions share no state.
 */
#include <cstring>

#include "lvm_internal.h"
#include "commands/storage_command.h"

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
        // An empty stretch between two separators adds no field, so later fields move up: "x||y"
        // has "y" at index 1.
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        at = end + 1;
    }
    return fields;
}

bool IsGroupPath(const char *path)
{
    static const char kPrefix[] = "/dev/vg";
    if (path == nullptr || strncmp(path, kPrefix, strlen(kPrefix)) != 0) {
        return false;
    }
    const char *digits = path + strlen(kPrefix);
    size_t count = strspn(digits, "0123456789");
    // A lone "0" is a number, "07" is not. Ten digits or more are refused, which keeps the number
    // within an int.
    return count > 0 && count < 10 && digits[count] == '\0' && (digits[0] != '0' || count == 1);
}

int VgChange(const char *change, const char *vgPath, const char *file, int line)
{
    // No group is no word, not an empty one.
    std::vector<std::string> argv = {"/sbin/vgchange", change};
    if (vgPath != nullptr && vgPath[0] != '\0') {
        argv.push_back(vgPath);
    }
    return RunOrLog(argv, "%s:%d Failed to do '%s'", file, line) ? 0 : -1;
}

}  // namespace kest::storage
