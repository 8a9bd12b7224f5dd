#include "ea_path_parts.h"

#include <cstring>
#include <string>

#include "kest_ea.h"

namespace kest::shares::ea {

namespace {

constexpr char kAlphabet[] = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
static_assert(sizeof kAlphabet - 1 == 60, "the long-name alphabet has 60 characters");

}  // namespace

// A last component too long for a stream-file name becomes exactly 242
// bytes: its first bytes, one character chosen by the bytes cut away, and
// an extension of up to 6 bytes when it has one.
std::string StreamFileHead(const std::string &name)
{
    if (name.size() <= KEST_EA_LONG_NAME) {
        return name;
    }
    unsigned sum = 0;
    for (size_t i = KEST_EA_LONG_NAME - 1; i < name.size(); ++i) {
        sum += static_cast<unsigned char>(name[i]);
    }
    char pick = kAlphabet[sum % 60];
    size_t dot = name.rfind('.');
    std::string extension =
        dot != std::string::npos && dot >= name.size() - 6 ? name.substr(dot) : "";
    return name.substr(0, KEST_EA_LONG_NAME - 1 - extension.size()) + pick + extension;
}

bool CopyOut(const std::string &result, char *out, int cbOut)
{
    if (out == nullptr || cbOut <= 0 || result.size() >= static_cast<size_t>(cbOut)) {
        return false;
    }
    memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

}  // namespace kest::shares::ea
