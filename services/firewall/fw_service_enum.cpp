/*
 * Builds the list of services the firewall can offer, from the built-in table and then from
 * service definition files. A service that cannot be built is left out and the rest still go in,
 * so the count returned covers only those in the list. Each record is allocated zeroed and joins
 * the list only when complete, by being put at the front. The list therefore runs in reverse:
 * definitions come ahead of built-ins, and later table rows ahead of earlier ones.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace {

// Record fields are fixed: a longer text is cut to the field.
template <size_t N>
void CopyText(char (&to)[N], const char *from)
{
    // Reads at most N - 1 characters, which leaves room for the terminator: a 16-byte field keeps
    // 15.
    size_t length = strnlen(from, N - 1);
    memcpy(to, from, length);
    to[length] = '\0';
}

// The ports of one direction of a built-in row: false when the service is to
// be left out.
bool BuiltinPorts(const KEST_FW_BUILTIN_PORTS &row, bool source, const char *name,
                  KEST_FW_PORTS *ports)
{
    ports->protocol = row.protocol;
    // Fixed text takes priority over a getter; a row marked present that has neither is logged and
    // left out.
    if (row.szPorts != nullptr) {
        if (KESTFWPortsParse(row.szPorts, &ports->pList) < 0) {
            QLIB_LOG(LOG_ERR,
                     source ? "%s:%d Failed to parse src ports in firewall services: %s"
                            : "%s:%d Failed to parse dst ports in firewall services: %s",
                     name);
            return false;
        }
        return true;
    }
    if (row.getter == nullptr) {
        QLIB_LOG(LOG_ERR,
                 source ? "%s:%d No specified src ports in firewall services: %s"
                        : "%s:%d No specified dst ports in firewall services: %s",
                 name);
        return false;
    }
    // Getters return 0 without setting the list when there is nothing to offer, so success alone
    // is not enough and the item count is tested at the end.
    if (row.getter(&ports->pList) < 0) {
        QLIB_LOG(LOG_ERR,
                 source ? "%s:%d Failed to enum src ports in firewall services: %s"
                        : "%s:%d Failed to enum dst ports in firewall services: %s",
                 name);
        return false;
    }
    // A service that has no ports now is not offered.
    return QLIBCSzListCount(ports->pList) > 0;
}

int AddBuiltins(KEST_FW_SERVICE **list)
{
    int count = 0;
    // The table has no length; the row with the empty name ends the loop.
    for (const KEST_FW_BUILTIN_SERVICE *row = KESTFWBuiltinServiceTable; row->szName[0] != '\0';
         ++row) {
        auto *service = static_cast<KEST_FW_SERVICE *>(calloc(1, sizeof(KEST_FW_SERVICE)));
        if (service == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate for service, errno=0x%X", errno);
            continue;
        }
        CopyText(service->szName, row->szName);
        service->portForward = row->portForward;
        CopyText(service->szTitleSection, row->szTitleSection);
        CopyText(service->szTitleKey, row->szTitleKey);
        CopyText(service->szDescSection, row->szDescSection);
        CopyText(service->szDescKey, row->szDescKey);
        // The support key decides only the enabled field. A service whose key is not "yes" is
        // still listed.
        service->enabled =
            row->szSupportKey == nullptr
                ? row->enabled
                : QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, row->szSupportKey, "yes", 1);
        // A direction that is not present stays zeroed. The source is tried first, and if it fails
        // the destination is not looked at.
        bool kept =
            (!row->src.present || BuiltinPorts(row->src, true, row->szName, &service->src)) &&
            (!row->dst.present || BuiltinPorts(row->dst, false, row->szName, &service->dst));
        if (!kept) {
            // The record is not linked yet and its pNext is still null, so this frees just this
            // one service and not the list built so far.
            KESTFWServiceFree(service);
            continue;
        }
        // Putting the record at the front needs no tail pointer but reverses the table: ssh ends
        // up before telnet.
        service->pNext = *list;
        *list = service;
        ++count;
    }
    return count;
}

// One definition as a service, or null when it is left out.
KEST_FW_SERVICE *FromDefinition(const KEST_SERVICE_CONF *file,
                                const KEST_SERVICE_CONF_SECTION *section)
{
    auto *service = static_cast<KEST_FW_SERVICE *>(calloc(1, sizeof(KEST_FW_SERVICE)));
    if (service == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate for service, kesterr=" QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return nullptr;
    }
    CopyText(service->szName, section->id);
    // Without a support key a defined service is enabled. The key belongs to the file, so its
    // sections all share one answer.
    service->enabled =
        file->support_key[0] != '\0'
            ? QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, file->support_key, "yes", 1)
            : 1;
    service->portForward = section->port_forward;
    CopyText(service->szTitleSection, section->title_key_section);
    CopyText(service->szTitleKey, section->title_key_name);
    CopyText(service->szTitle, section->title);
    CopyText(service->szDescSection, section->desc_key_section);
    CopyText(service->szDescKey, section->desc_key_name);
    CopyText(service->szDesc, section->desc);
    // Source ports are optional and a null pointer skips them, while destination ports are
    // converted for every section.
    if (section->src_ports != nullptr &&
        KESTFWServicePortsConvert(section->src_ports, &service->src) < 0) {
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to parse section [%s] src ports for firewall services, kesterr=" QLIB_ERR_FMT,
            section->id, QLIB_ERR_ARGS);
        KESTFWServiceFree(service);
        return nullptr;
    }
    if (KESTFWServicePortsConvert(section->dst_ports, &service->dst) < 0) {
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to parse section [%s] dst ports for firewall services, kesterr=" QLIB_ERR_FMT,
            section->id, QLIB_ERR_ARGS);
        // Also releases what the source conversion above may have stored in the record.
        KESTFWServiceFree(service);
        return nullptr;
    }
    return service;
}

int AddDefinitions(KEST_FW_SERVICE **list)
{
    KEST_SERVICE_CONF *files = nullptr;
    // Takes definitions from both the system and the local folder.
    int read = KESTServiceConfEnum(&files, KEST_SERVICE_DIR_SYS | KEST_SERVICE_DIR_LOCAL);
    if (read > 0 && files == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters, kesterr=" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        // Adding nothing here is not fatal, as the caller keeps the built-in services already in
        // the list.
        return 0;
    }
    int count = 0;
    // One file can hold several sections, and each becomes a service of its own.
    for (const KEST_SERVICE_CONF *file = files; file != nullptr; file = file->next) {
        for (const KEST_SERVICE_CONF_SECTION *section = file->sections; section != nullptr;
             section = section->next) {
            if (KEST_FW_SERVICE *service = FromDefinition(file, section)) {
                service->pNext = *list;
                *list = service;
                ++count;
            }
        }
    }
    // The texts were copied into the records by CopyText, so the definitions can go once the loop
    // is done.
    KESTServiceConfListFree(files);
    return count;
}

}  // namespace

int KESTFWServiceEnum(KEST_FW_SERVICE **ppList)
{
    if (ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    KEST_FW_SERVICE *list = nullptr;
    // The definitions must be added to the same list variable, since both steps put records in
    // front of what it already holds. With 20 built-ins kept and 3 definitions the result is 23.
    int count = AddBuiltins(&list);
    count += AddDefinitions(&list);
    *ppList = list;
    return count;
}
