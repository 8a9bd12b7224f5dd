#include <cstdio>
#include <string>

#include "kest_net_dns.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "resolver_files.h"

namespace {

// Only addresses reach the resolver's file: a text that is none could add
// lines of its own.
bool AllAddresses(const QLIBSZLIST *pList)
{
    if (pList == nullptr || QLIBCSzListCount(pList) < 1) {
        return false;
    }
    for (int i = 0; i < QLIBCSzListCount(pList); ++i) {
        const char *server = QLIBCSzListItem(pList, i);
        if (server[0] == '\0' || QLIBNetIPFamilyGet(server) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int QLIBNetDNSListSet(const QLIBSZLIST *pList)
{
    using kest::services::kResolvStatic;
    if (!AllAddresses(pList)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string temp = std::string(kResolvStatic) + ".XXXXXX";
    FILE *out = QLIBCFileTempfileOpen(&temp[0]);
    if (out == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    bool written = true;
    for (int i = 0; i < QLIBCSzListCount(pList); ++i) {
        written = fprintf(out, "nameserver\t%s\n", QLIBCSzListItem(pList, i)) > 0 && written;
    }
    written = fclose(out) == 0 && written;
    if (!written) {
        QLIBCFileUnlink(temp.c_str());
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (QLIBCFileRename(temp.c_str(), kResolvStatic) != 0) {
        QLIBCFileUnlink(temp.c_str());
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    return QLIBNetDNSModeSet("static") == 0 ? 0 : -1;
}
