/*
 * Looks a name, or the last component of an absolute path, up in the list of hidden folders
 * without regard to case, answering 1, 0, or -1 with the error set.
 */
#include <cstring>
#include <string>
#include <strings.h>

#include "ea_hidden_names.h"
#include "kest_ea.h"
#include "path_parts.h"
#include "qlib_err.h"

int EAIsHiddenDir(const char *szName)
{
    if (szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string name(szName);
    if (name[0] == '/') {
        // "/a/@x//" is cut to "/a/@x" so that its last component is found; a lone "/" keeps its
        // one character.
        while (name.size() > 1 && name.back() == '/') {
            name.pop_back();
        }
        name = kest::base::PathName(name);
        if (name.empty()) {
            QLIB_ERR_SET(QLIB_ERR_NOT_ON_VOLUME);
            return -1;
        }
    }
    if (name[0] != '@' && name[0] != '.') {
        return 0;
    }
    for (const char *hidden : kest::shares::ea::kHiddenDirs) {
        if (strcasecmp(name.c_str(), hidden) == 0) {
            return 1;
        }
    }
    return 0;
}
