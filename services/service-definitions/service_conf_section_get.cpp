/*
 * Reads one named section of a definition file into a new list node and puts that node at the head
 * of the caller's list. The keys are loaded into a hash and copied field by field into a zeroed
 * node, and the port texts are parsed into lists the node owns. The node joins the list only as
 * the last step, so a failure frees it and leaves the caller's list as it was.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "service_conf_text.h"
#include "sz_owners.h"

using kest::core::SzHashPtr;
using kest::services::Trimmed;

namespace {

template <size_t N>
void CopyText(char (&to)[N], const std::string &from)
{
    // Cuts a longer value to N - 1 characters plus the terminator; the fixed format keeps a "%" in
    // the value literal.
    snprintf(to, N, "%s", from.c_str());
}

// Splits "section:key" at its first ":"; false when either part is empty.
bool SplitKey(const char *value, bool trim, std::string *section, std::string *key)
{
    const std::string text = value;
    // "a:b:c" gives section "a" and key "b:c".
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    *section = text.substr(0, colon);
    *key = text.substr(colon + 1);
    // Trimming comes before the empty test: " : name" is refused with trim, but passes without it
    // because its section is one blank.
    if (trim) {
        *section = Trimmed(*section);
        *key = Trimmed(*key);
    }
    return !section->empty() && !key->empty();
}

}  // namespace

int KESTServiceConfSectionGet(const char *szPath, const char *szName,
                              KEST_SERVICE_CONF_SECTION **ppList)
{
    if (szPath == nullptr || szName == nullptr || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SzHashPtr keys(QLIBCSzHashAlloc(1024));
    if (keys.get() == nullptr) {
        return -1;
    }
    int records = QLIBCFileGetSection(szPath, szName, kest::base::Out(keys));
    if (records <= 0) {
        // Zero records is not a failed read, so it needs an error code of its own.
        if (records == 0) {
            QLIB_ERR_SET(QLIB_ERR_SECTION_EMPTY);
        }
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to QLIBCFileGetSection, file: %s, section name: %s, nHashRecords: "
                 "%d, kesterr=" QLIB_ERR_FMT,
                 szPath, szName, records, QLIB_ERR_ARGS);
        return -1;
    }
    // Zeroed so that next and both port lists start null, which lets fail() free a half-filled
    // node, and so that optional texts left out read as empty.
    auto *section =
        static_cast<KEST_SERVICE_CONF_SECTION *>(calloc(1, sizeof(KEST_SERVICE_CONF_SECTION)));
    if (section == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    auto fail = [&]() {
        KESTServiceConfSectionListFree(section);
        return -1;
    };
    // Only a missing key is refused here; a key that is present with an empty value passes.
    auto required = [&](const char *key) -> const char * {
        const char *value = QLIBCSzHashGetValue(keys.get(), key);
        if (value == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
            QLIB_LOG(LOG_ERR,
                     "%s:%d Get key [%s] fail! (file: %s, section name: %s), kesterr=" QLIB_ERR_FMT,
                     key, szPath, szName, QLIB_ERR_ARGS);
        }
        return value;
    };
    CopyText(section->id, szName);
    const char *title = required("title");
    if (title == nullptr) {
        return fail();
    }
    CopyText(section->title, title);
    std::string part, key;
    if (const char *value = QLIBCSzHashGetValue(keys.get(), "title_key");
        value != nullptr && SplitKey(value, true, &part, &key)) {
        CopyText(section->title_key_section, part);
        CopyText(section->title_key_name, key);
    }
    const char *desc = required("desc");
    if (desc == nullptr) {
        return fail();
    }
    CopyText(section->desc, desc);
    if (const char *value = QLIBCSzHashGetValue(keys.get(), "desc_key");
        value != nullptr && SplitKey(value, false, &part, &key)) {
        CopyText(section->desc_key_section, part);
        CopyText(section->desc_key_name, key);
    }
    const char *forward = QLIBCSzHashGetValue(keys.get(), "port_forward");
    // A missing key means no; "Yes " with a trailing blank still counts as yes.
    section->port_forward = forward != nullptr && strcasecmp(Trimmed(forward).c_str(), "yes") == 0;

    // Source ports are optional: without the key, src_ports stays null.
    const char *src = QLIBCSzHashGetValue(keys.get(), "src.ports");
    if (src != nullptr &&
        KESTServiceConfPortsGet(src, KEST_SERVICE_PORT_SRC, &section->src_ports) < 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Service get port error, filepath: %s, section name: %s, target: srcPort, "
                 "kesterr=" QLIB_ERR_FMT,
                 szPath, szName, QLIB_ERR_ARGS);
        return fail();
    }
    const char *dst = QLIBCSzHashGetValue(keys.get(), "dst.ports");
    // Destination ports are required; the error is set first because the branch below only logs
    // it.
    if (dst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    }
    if (dst == nullptr ||
        KESTServiceConfPortsGet(dst, KEST_SERVICE_PORT_DST, &section->dst_ports) < 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Service get port error, filepath: %s, section name: %s, target: dstPort, "
                 "kesterr=" QLIB_ERR_FMT,
                 szPath, szName, QLIB_ERR_ARGS);
        return fail();
    }
    // Reading A and then B yields the list B, A, so *ppList must hold null or a valid list on
    // entry.
    section->next = *ppList;
    *ppList = section;
    return 0;
}
