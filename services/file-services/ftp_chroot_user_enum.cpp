/*
 * Adds the users in the FTP chroot file to the caller's list and returns that list's count, which
 * includes entries it already had. ReadUsers splits the names over two lists. Domain users wait in
 * a list of this call's own and are merged at the end if user homes are on.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kest_ftp.h"
#include "line_reader.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "sz_owners.h"

namespace {

constexpr const char *kChrootFile = "/usr/kest/etc/ftpchroot.conf";

// Pushes every user of the open chroot file: domain users (DOMAIN\user) into
// the domain list when user homes are on, the others into the caller's.
bool ReadUsers(FILE *in, bool userHomes, PQLIBSZLIST *ppList, PQLIBSZLIST *ppDomain)
{
    kest::base::LineReader lines(in);
    bool ok = true;
    for (std::string_view line; ok && lines.Next(&line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // strchr reads up to a NUL, so this relies on LineReader ending the line with one.
        bool domainUser = strchr(line.data(), '\\') != nullptr;
        if (domainUser && !userHomes) {
            continue;
        }
        if (QLIBCSzListPush(domainUser ? ppDomain : ppList, line.data()) < 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) QLIBCSzListPush failed!! err=[%d]", QLIBCErrGet());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int KESTFTPChrootUserEnum(PQLIBSZLIST *ppList)
{
    if (ppList == nullptr || *ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::SzListPtr domain(QLIBCSzListAlloc(1024));
    if (domain == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to malloc for list.");
        return -1;
    }
    // Only a result of 1 turns user homes on; a failed check leaves domain users out.
    bool userHomes = QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "enableduserhome", "yes", 0) == 1;
    FILE *in = fopen(kChrootFile, "re");
    if (in == nullptr) {
        // No file means no chroot users, so the result is 0 and the caller's list stays as it was.
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) fopen failed!! err=[%s]\n", strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    QLIBCSzListSetSortMode(*ppList, QLIB_SZLIST_CASE_SORTED);
    QLIBCSzListSetSortMode(domain.get(), QLIB_SZLIST_CASE_SORTED);
    bool read = ReadUsers(in, userHomes, ppList, kest::base::Out(domain));
    fclose(in);
    // Both lists go back to unsorted before the read result is looked at, so a failed read leaves
    // the caller's list in the same mode as a successful one.
    QLIBCSzListSetSortMode(*ppList, QLIB_SZLIST_UNSORTED);
    QLIBCSzListSetSortMode(domain.get(), QLIB_SZLIST_UNSORTED);
    if (!read) {
        return -1;
    }
    if (userHomes && QLIBCSzListOr(ppList, domain.get(), 0) == nullptr) {
        return -1;
    }
    return QLIBCSzListCount(*ppList);
}
