/*
 * Takes the address from the first line of a file, cutting it at the first colon or line end.
 * Success is 1, not 0.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "domain_internal.h"
#include "qlib_err.h"
#include "wini.h"

using namespace kest::services;

int WINIGetPDCIP(char *szBuf)
{
    QLIB_ARG_CHECK(NULL != szBuf, 0, -1);
    FILE *file = fopen(domain::kPdcIp, "r");
    if (file == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    char *line = nullptr;
    size_t size = 0;
    bool read = getline(&line, &size, file) >= 0;
    std::string first = read ? line : "";
    // getline may allocate the buffer even when it fails, so it is freed on both paths.
    free(line);
    fclose(file);
    std::string address = first.substr(0, first.find_first_of(":\r\n"));
    if (address.empty()) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (address.size() >= 16) {
        QLIB_ERR_SET(QLIB_ERR_DC_ADDRESS_TOO_LONG);
        return -1;
    }
    memcpy(szBuf, address.c_str(), address.size() + 1);
    return 1;
}
