#include <string>

#include "domain_internal.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "outside-tools/tool_run.h"
#include "wini.h"

using namespace kest::services;

int WINIAdsInfoGet(const char *szList)
{
    if (szList == nullptr || szList[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Invalid parameter, empty IP list");
        return -1;
    }
    ToolIo io;
    io.out = ToolIo::Out::kFile;
    io.file = domain::kAdsInfo;
    for (const std::string &entry : domain::Fields(szList, ',')) {
        if (entry.find('*') != std::string::npos) {
            continue;
        }
        std::string server = domain::WithoutPort(entry);
        for (const char *option : {"-w", "-S", "-I"}) {
            if (ToolRun({domain::kNet, "ads", "info", option, server}, io) == 0) {
                return 0;
            }
        }
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
