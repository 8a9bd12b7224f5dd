/*
 * Reads the stored controller address from a file, lets the parser pick the address out of its
 * text, and hands it to the caller as a string.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "domain_parse.h"
#include "file_io.h"
#include "qlib_err.h"
#include "wini.h"

using namespace kest::services;

int WINIGetPDCIP(char *szBuf)
{
    QLIB_ARG_CHECK(NULL != szBuf, 0, -1);
    std::string file;
    if (!kest::core::ReadWholeFile(domain::kPdcIp, &file)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    std::string address = domain::PdcAddress(file);
    if (address.empty()) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // The caller gives no buffer size, so the limit is fixed: at most 15 characters and the NUL,
    // which means szBuf must hold 16 bytes.
    if (address.size() >= 16) {
        QLIB_ERR_SET(QLIB_ERR_DC_ADDRESS_TOO_LONG);
        return -1;
    }
    memcpy(szBuf, address.c_str(), address.size() + 1);
    return 1;
}
