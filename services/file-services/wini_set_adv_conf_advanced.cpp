/*
 * Puts the advanced group of settings into the caller's hash. Flags become yes/no texts, the group
 * depth becomes a decimal text, and the interface list is first cut down to the interfaces that
 * are up. Nothing is written to disk here.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "adv_conf_keys.h"
#include "qlib_str.h"
#include "wini_adv_conf.h"

using kest::services::AdvYesNo;

namespace {

// The list's names of interfaces that are up, joined again; false when it
// cannot be worked out.
bool RegisteredNics(const std::string &list, std::string *kept)
{
    kept->clear();
    if (list.empty()) {
        return true;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(512);
    if (names == nullptr) {
        return false;
    }
    // The buffer and its size both go to the join by address, so the copy and the free below must
    // use the variable and not an earlier saved pointer.
    int cbJoined = 256;
    char *joined = static_cast<char *>(calloc(1, static_cast<size_t>(cbJoined)));
    // The chain runs left to right and stops at the first failure: split at commas, filter the
    // names, join the rest. Both frees below run on either outcome.
    bool done = joined != nullptr && QLIBCStrSep(list.c_str(), ",", &names) >= 0 &&
                WINICheckNic(&names) >= 0 && QLIBCSzListJoin(names, ",", &joined, &cbJoined) >= 0;
    if (done && QLIBCSzListCount(names) > 0) {
        kept->assign(joined);
    }
    free(joined);
    QLIBCSzListFree(names);
    return done;
}

}  // namespace

int WINISetAdvConfAdvanced(const WINI_ADV_CONF *pConf, PQLIBSZHASH *ppHash)
{
    QLIB_ARG_CHECK(NULL != pConf && NULL != ppHash, 0, -1);
    std::string nics;
    // strnlen stops at the end of the field, so a name list that fills it without a terminator is
    // not read past.
    if (!RegisteredNics(std::string(pConf->szRegisterNic,
                                    strnlen(pConf->szRegisterNic, sizeof pConf->szRegisterNic)),
                        &nics)) {
        return -1;
    }
    // This text and nics are named locals because the table below holds only their c_str()
    // pointers, which must stay valid during AdvSetKeys.
    const std::string groups = std::to_string(pConf->winbindExpandGroups);
    return kest::services::AdvSetKeys(
        ppHash, {
                    {"enable nt4 enum", AdvYesNo(pConf->enableNt4Enum)},
                    {"server signing", AdvYesNo(pConf->serverSigning)},
                    {"advanced_domain_option", AdvYesNo(pConf->advancedDomainOption)},
                    {"register nic", nics.c_str()},
                    {"winbind expand groups", groups.c_str()},
                });
}
