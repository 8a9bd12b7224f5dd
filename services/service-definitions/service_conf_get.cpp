/*
 * Reads one service file into a record and puts it at the head of the caller's list. The section
 * names are listed first, then "global" fills the file-wide fields and every other well-named
 * section is read into the record's section list. Single sections may fail; the file as a whole
 * fails only when it has no sections to offer or none could be read, and then the caller's list is
 * unchanged.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "service_conf_text.h"
#include "sz_owners.h"

using kest::core::SzHashPtr;
using kest::core::SzListPtr;

namespace {

// Fills the file-wide keys; a section that cannot be read leaves the record
// as it is.
void ReadGlobal(const char *path, KEST_SERVICE_CONF *conf)
{
    SzHashPtr keys(QLIBCSzHashAlloc(1024));
    int records =
        keys.get() != nullptr ? QLIBCFileGetSection(path, "global", kest::base::Out(keys)) : -1;
    // An empty section counts as unreadable too. The version then stays at the 0 that calloc gave
    // it, whereas a filled section without a version key gets 1.
    if (records <= 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to QLIBCFileGetSection, file: %s, section name: global, "
                 "nHashRecords: %d, kesterr=" QLIB_ERR_FMT,
                 path, records, QLIB_ERR_ARGS);
        return;
    }
    const char *version = QLIBCSzHashGetValue(keys.get(), "version");
    conf->version = version != nullptr ? atoi(version) : 1;
    if (const char *key = QLIBCSzHashGetValue(keys.get(), "support_key")) {
        // A key longer than the field is cut to fit and still terminated.
        snprintf(conf->support_key, sizeof conf->support_key, "%s", key);
    }
    if (const char *key = QLIBCSzHashGetValue(keys.get(), "run_key")) {
        snprintf(conf->run_key, sizeof conf->run_key, "%s", key);
    }
}

}  // namespace

int KESTServiceConfGet(const char *szPath, KEST_SERVICE_CONF **ppList)
{
    if (szPath == nullptr || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SzListPtr names(QLIBCSzListAlloc(1024));
    if (names.get() == nullptr) {
        return -1;
    }
    int count = QLIBCFileEnumSection(szPath, kest::base::Out(names));
    // Only a count of 0 sets an error here; a negative count keeps the one already set.
    if (count <= 0) {
        if (count == 0) {
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        }
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to QLIBCFileEnumSection %s(ret: %d) or 0 section, kesterr=" QLIB_ERR_FMT,
            szPath, count, QLIB_ERR_ARGS);
        return -1;
    }
    // Checked before the record is allocated, so there is nothing to free on this way out.
    if (count == 1 && strcmp(QLIBCSzListItem(names.get(), 0), "global") == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        QLIB_LOG(LOG_ERR,
                 "%s:%d Configure file format error! (file: %s) Only [global] section, you should "
                 "add at least one service section in the file. kesterr=" QLIB_ERR_FMT,
                 szPath, QLIB_ERR_ARGS);
        return -1;
    }
    // Zeroed memory matters here: the check on sections below and the free after it rely on
    // sections and next starting as null.
    auto *conf = static_cast<KEST_SERVICE_CONF *>(calloc(1, sizeof(KEST_SERVICE_CONF)));
    if (conf == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const char *name = QLIBCSzListItem(names.get(), i);
        // A bad name is logged and passed over without failing the file, so its neighbours are
        // still read.
        if (!kest::services::IsServiceSectionName(name)) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Section name format error (File: %s, Section Name: [%s])! It can not be "
                "empty, and just can composed of a~z, 0~9, `-`, '_', kesterr=" QLIB_ERR_FMT,
                szPath, name, QLIB_ERR_ARGS);
        } else if (strcmp(name, "global") == 0) {
            ReadGlobal(szPath, conf);
        } else {
            // The result is not looked at, so one bad section does not cost the others. Whether
            // anything was read shows in conf->sections after the loop.
            KESTServiceConfSectionGet(szPath, name, &conf->sections);
        }
    }
    if (conf->sections == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Get service section fail. (file: %s), kesterr=" QLIB_ERR_FMT,
                 szPath, QLIB_ERR_ARGS);
        // The record is not linked yet, so this frees it alone and none of the caller's records.
        KESTServiceConfListFree(conf);
        return -1;
    }
    conf->next = *ppList;
    *ppList = conf;
    return 0;
}
