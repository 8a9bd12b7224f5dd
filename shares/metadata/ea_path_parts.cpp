#include "ea_path_parts.h"

#include <cstring>

namespace kest::shares::ea {

bool CopyOut(const std::string &result, char *out, int cbOut)
{
    if (out == nullptr || cbOut <= 0 || result.size() >= static_cast<size_t>(cbOut)) {
        return false;
    }
    memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

}  // namespace kest::shares::ea
