/*
 * Registers TFTP with the firewall's service settings. One UDP destination port, 69, is composed
 * into a port list, the list goes into a section definition, and the section composed from that is
 * written to kest_tftpsys.sc. Both composed lists belong to this function, which frees them
 * through the library.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "kest_service_conf.h"
#include "migration_log.h"
#include "migration_steps.h"

int UpdateTftpServiceConf(void)
{
    const char *dir = KEST_SERVICE_CONF_SYS_DIR "/";
    struct stat st;
    // A failed mkdir is only logged; the step goes on, and its result comes from the calls below.
    if (stat(dir, &st) != 0 && mkdir(dir, 0777) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to mkdir %s", dir);
    }
    KEST_SERVICE_CONF_PORT port = {
        KEST_SERVICE_PORT_DST, 0, KEST_SERVICE_PROTO_UDP, 69, 0, nullptr};
    KEST_SERVICE_CONF_PORT *ports = nullptr;
    if (KESTServiceComposePortInfo(&port, &ports) < 0) {
        return -1;
    }
    KEST_SERVICE_CONF_SECTION definition;
    // Zeroed first, so the fields not set below hold 0 or null.
    memset(&definition, 0, sizeof definition);
    snprintf(definition.id, sizeof definition.id, "TFTP");
    snprintf(definition.title_key_section, sizeof definition.title_key_section, "firewall");
    snprintf(definition.title_key_name, sizeof definition.title_key_name,
             "firewall_service_opt_tftp");
    snprintf(definition.title, sizeof definition.title, "TFTP");
    snprintf(definition.desc_key_section, sizeof definition.desc_key_section, "firewall");
    snprintf(definition.desc_key_name, sizeof definition.desc_key_name,
             "firewall_service_desc_tftp");
    snprintf(definition.desc, sizeof definition.desc, "TFTP");
    definition.port_forward = 1;
    definition.dst_ports = ports;
    KEST_SERVICE_CONF_SECTION *sections = nullptr;
    int result = KESTServiceComposeSectionInfo(&definition, &sections);
    // Freed before the result is checked, so the early return below does not leak the list.
    KESTServiceConfPortListFree(ports);
    if (result < 0) {
        return -1;
    }
    const KEST_SERVICE_CONF_SET_INFO option = {
        KEST_SERVICE_RESTART_NONE, KEST_SERVICE_RESTART_FIREWALL,
        KEST_SERVICE_OP_WRITE,     KEST_SERVICE_TARGET_CONF,
        "kest_tftpsys.sc",         "TFTP",
        KEST_SERVICE_DIR_SYS};
    if (KESTServiceConfSectionSet(&option, sections) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d set section fail! (%s, %s)\n", option.file_name,
                      strerror(errno));
        // Recorded rather than returned, so the section list is still freed; on success the result
        // keeps the compose call's non-negative value.
        result = -1;
    }
    KESTServiceConfSectionListFree(sections);
    return result;
}
