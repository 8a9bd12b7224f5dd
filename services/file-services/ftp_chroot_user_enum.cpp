#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kest_ftp.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace {

constexpr const char *kChrootFile = "/usr/kest/etc/ftpchroot.conf";

// A list of ours, freed on every path; pushes may move it.
struct OwnedList {
    PQLIBSZLIST list;
    ~OwnedList() { QLIBCSzListFree(list); }
};

// Pushes every user of the open chroot file: domain users (DOMAIN\user) into
// the domain list when user homes are on, the others into the caller's.
bool ReadUsers(FILE *in, bool userHomes, PQLIBSZLIST *ppList, PQLIBSZLIST *ppDomain)
{
    char *raw = nullptr;
    size_t size = 0;
    bool ok = true;
    for (ssize_t length; ok && (length = getline(&raw, &size, in)) > 0;) {
        if (raw[length - 1] == '\n') {
            raw[--length] = '\0';
        }
        if (length == 0 || raw[0] == '#') {
            continue;
        }
        bool domainUser = strchr(raw, '\\') != nullptr;
        if (domainUser && !userHomes) {
            continue;
        }
        if (QLIBCSzListPush(domainUser ? ppDomain : ppList, raw) < 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) QLIBCSzListPush failed!! err=[%d]", QLIBCErrGet());
            ok = false;
        }
    }
    free(raw);
    return ok;
}

}  // namespace

int KESTFTPChrootUserEnum(PQLIBSZLIST *ppList)
{
    if (ppList == nullptr || *ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    OwnedList domain{QLIBCSzListAlloc(1024)};
    if (domain.list == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to malloc for list.");
        return -1;
    }
    bool userHomes = QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "enableduserhome", "yes", 0) == 1;
    FILE *in = fopen(kChrootFile, "re");
    if (in == nullptr) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) fopen failed!! err=[%s]\n", strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    QLIBCSzListSetSortMode(*ppList, QLIB_SZLIST_CASE_SORTED);
    QLIBCSzListSetSortMode(domain.list, QLIB_SZLIST_CASE_SORTED);
    bool read = ReadUsers(in, userHomes, ppList, &domain.list);
    fclose(in);
    QLIBCSzListSetSortMode(*ppList, QLIB_SZLIST_UNSORTED);
    QLIBCSzListSetSortMode(domain.list, QLIB_SZLIST_UNSORTED);
    if (!read) {
        return -1;
    }
    if (userHomes && QLIBCSzListOr(ppList, domain.list, 0) == nullptr) {
        return -1;
    }
    return QLIBCSzListCount(*ppList);
}
