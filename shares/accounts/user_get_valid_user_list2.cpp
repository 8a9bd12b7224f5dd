/*
 * Cleans a comma-separated user list by cutting it into fields and handing them to ValidListBuild
 * as a null-terminated array. KESTUserGetValidUserList2 asks for fresh settings at each call,
 * while ValidListFromText takes a context that a caller can reuse over many lists.
 */
#include <new>
#include <string>
#include <vector>

#include "kest_user.h"
#include "qlib_err.h"
#include "text_lines.h"
#include "user_valid_list.h"

int kest::shares::ValidListFromText(const char *szList, char **ppszOut, size_t *pcbOut,
                                    const ValidListContext &context)
{
    QLIB_ARG_CHECK(nullptr != szList, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppszOut, 0, -1);
    QLIB_ARG_CHECK(nullptr != context.users, 0, -1);
    std::vector<std::string> fields;
    try {
        // Empty fields may stay, since the build passes them over: "a,,b" gives three fields and
        // at most two names.
        fields = kest::core::Split(szList, ",", kest::core::EmptyFields::kKeep);
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::vector<const char *> names;
    for (const std::string &field : fields) {
        // The pointers lead into the strings of fields, which must stay unchanged until the build
        // returns.
        names.push_back(field.c_str());
    }
    names.push_back(nullptr);
    return ValidListBuild(names.data(), ppszOut, pcbOut, context);
}

int KESTUserGetValidUserList2(const char *szList, char **ppszOut, size_t *pcbOut,
                              KEST_GROUP_DB *pGroupDb, KEST_USER_DB *pUserDb)
{
    QLIB_ARG_CHECK(nullptr != szList, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppszOut, 0, -1);
    QLIB_ARG_CHECK(nullptr != pUserDb, 0, -1);
    return kest::shares::ValidListFromText(szList, ppszOut, pcbOut,
                                           kest::shares::ValidListContextGet(pGroupDb, pUserDb));
}
