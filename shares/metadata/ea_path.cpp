#include <cerrno>
#include <cstring>

#include "ea_path_parts.h"
#include "kest_ea.h"
#include "path_parts.h"
#include "qlib_err.h"

namespace {

constexpr char kAlphabet[] = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
static_assert(sizeof kAlphabet - 1 == 60, "the long-name alphabet has 60 characters");

// A last component too long for a stream-file name becomes exactly 242
// bytes: its first bytes, one character chosen by the bytes cut away, and
// an extension of up to 6 bytes when it has one.
std::string ShortName(const std::string &name)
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

}  // namespace

int EAPath(int type, const char *szPath, const char *szStream, char *szOut, int cbOut)
{
    using namespace kest::shares::ea;
    if (szPath == nullptr || szStream == nullptr || szPath[0] == '\0' || szOut == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = WithoutTrailingSlash(szPath);
    // The unshortened result has the same length for both layouts.
    size_t needed = path.size() + strlen(szStream) + 9;
    if (cbOut < 0 || needed > static_cast<size_t>(cbOut) || needed > KEST_EA_PATH_MAX) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::string result = MetadataDir(type, path) + "/";
    if (type != KEST_EA_TYPE_DIR) {
        result += ShortName(kest::base::PathName(path)) + "@";
    }
    CopyOut(result + szStream, szOut, cbOut);
    return 0;
}
