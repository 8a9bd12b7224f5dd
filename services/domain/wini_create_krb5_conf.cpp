/*
 * Writes the Kerberos configuration for the realm of a join record, listing KDCs from its DC list
 * when useAddresses is 1. WINIDoKrb5Login calls it before each kinit run and tells it whether this
 * is the first attempt.
 */
#include <string>
#include <vector>

#include "domain_files.h"
#include "file_replace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_checks.h"
#include "text_cuts.h"
#include "text_lines.h"
#include "wini.h"

using namespace kest::services;

int WINICreateKrb5Conf(const WINI_JOIN_INFO *pCopy, int useAddresses, int firstAttempt)
{
    QLIB_ARG_CHECK(NULL != pCopy, 0, -1);
    if (!domain::JoinTextsSafe(*pCopy)) {
        return -1;
    }
    std::vector<std::string> kdcs;
    if (useAddresses == 1) {
        for (const std::string &entry :
             kest::core::Split(pCopy->szDCList, ",", kest::core::EmptyFields::kSkip)) {
            // The wildcard names no host and is left out. "dc1:389,*" gives the single line "kdc =
            // dc1", without the port.
            if (entry != "*") {
                kdcs.push_back(domain::WithoutPort(entry));
            }
        }
    }
    // The first attempt asks DNS beside the listed KDCs, the retry only them.
    bool dnsKdc = firstAttempt || kdcs.empty();
    std::string realm = pCopy->szRealm;
    std::string text = "[libdefaults]\n";
    text += "\tdefault_realm = " + realm + "\n";
    text += "\tdns_lookup_realm = true\n";
    // With no KDC listed, the DNS lookup stays on even for the retry, as kinit would otherwise
    // have no way to find one.
    text += std::string("\tdns_lookup_kdc = ") + (dnsKdc ? "true" : "false") + "\n\n";
    text += "[realms]\n";
    text += "\t" + realm + " = {\n";
    for (const std::string &kdc : kdcs) {
        text += "\t\tkdc = " + kdc + "\n";
    }
    text += "\t}\n";
    if (kest::core::ReplaceFile(domain::kKrb5Conf, text) != kest::core::ReplaceStep::kDone) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // Success is 1 here, not 0, and WINIDoKrb5Login tests for exactly that value.
    return 1;
}
