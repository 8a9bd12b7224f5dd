#include <cstdio>
#include <string>

#include "file_replace.h"
#include "kest_net_dns.h"
#include "qlib_err.h"
#include "resolver_files.h"
#include "settings-files/replacement_commit.h"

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
    // Replaced whole and synced with its folder: the servers just set stay
    // for the next update when this one cannot copy them yet.
    kest::core::ReplaceOptions own;
    own.mode = 0600;
    kest::core::Replacement list;
    if (!list.Begin(kResolvStatic, own) || list.Out() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    bool written = true;
    for (int i = 0; i < QLIBCSzListCount(pList); ++i) {
        written = fprintf(list.Out(), "nameserver\t%s\n", QLIBCSzListItem(pList, i)) > 0 && written;
    }
    if (!written) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (kest::services::CommitReplacement(list) != kest::core::ReplaceStep::kDone) {
        return -1;
    }
    return QLIBNetDNSModeSet("static") == 0 ? 0 : -1;
}
