/*
 * Asks the listed servers in turn for their Active Directory information and leaves the answer in
 * kAdsInfo. The first run of the net tool that exits with 0 ends the search; when none does, the
 * error is NOT_FOUND.
 */
#include <string>

#include "domain_files.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_cuts.h"
#include "text_lines.h"
#include "wini.h"

using namespace kest::services;

int WINIAdsInfoGet(const char *szList)
{
    if (szList == nullptr || szList[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Invalid parameter, empty IP list");
        return -1;
    }
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kFile;
    io.outFile = domain::kAdsInfo;
    for (const std::string &entry :
         kest::core::Split(szList, ",", kest::core::EmptyFields::kSkip)) {
        if (entry.find('*') != std::string::npos) {
            continue;
        }
        std::string server = domain::WithoutPort(entry);
        // Each server gets up to three tries, one per option. For "dc1:389,*,dc2" that is dc1 with
        // -w, -S and -I, then dc2 likewise, with the wildcard skipped.
        for (const char *option : {"-w", "-S", "-I"}) {
            if (kest::core::Run({domain::kNet, "ads", "info", option, server}, io).ExitCode() ==
                0) {
                return 0;
            }
        }
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
