/*
 * Adds the names in kDomainList, one per line, to a list the caller has already created. Names
 * pushed before a failure stay in that list, so after -1 it may be partly filled.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "domain_files.h"
#include "line_reader.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "wini.h"

using namespace kest::services;

int WINIGetAllTrustDomain(PQLIBSZLIST *ppList)
{
    QLIB_ARG_CHECK(NULL != ppList && NULL != *ppList, 0, -1);
    // The update runs only when the file is missing. An existing one is read as it is, whatever
    // its age.
    if (!QLIBCFileExist(domain::kDomainList) && WINITrustDomainInfoUpdate() != 0) {
        return -1;
    }
    FILE *file = fopen(domain::kDomainList, "r");
    if (file == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int rc = 0;
    kest::base::LineReader lines(file);
    errno = 0;
    for (std::string_view line; lines.Next(&line);) {
        // Up to a NUL, as the line's C string.
        std::string name(line.data());
        if (name.empty()) {
            continue;
        }
        if (QLIBCSzListPush(ppList, name.c_str()) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzListPush failed!! " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            rc = -1;
            break;
        }
    }
    // The loop ends the same way at the end of the file and on a read error; ferror tells the two
    // apart.
    if (rc == 0 && ferror(file)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        rc = -1;
    }
    fclose(file);
    return rc;
}
