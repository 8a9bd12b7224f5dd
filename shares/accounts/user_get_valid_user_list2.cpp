#include <vector>

#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "user_valid_list.h"

int kest::shares::ValidListFromText(const char *szList, char **ppszOut, size_t *pcbOut,
                                    const ValidListContext &context)
{
    QLIB_ARG_CHECK(nullptr != szList, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppszOut, 0, -1);
    QLIB_ARG_CHECK(nullptr != context.users, 0, -1);
    PQLIBSZLIST fields = QLIBCSzListAlloc(512);
    if (fields == nullptr || QLIBCStrSep(szList, ",", &fields) < 0) {
        QLIBCSzListFree(fields);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::vector<const char *> names;
    for (int i = 0; i < QLIBCSzListCount(fields); ++i) {
        names.push_back(QLIBCSzListItem(fields, i));
    }
    names.push_back(nullptr);
    int rc = ValidListBuild(names.data(), ppszOut, pcbOut, context);
    QLIBCSzListFree(fields);
    return rc;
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
