/*
 * Holds the table of built-in firewall services that AddBuiltins turns into service records. Each
 * row gives its ports per direction, either as fixed text or through a getter that is called anew
 * on every enumeration, so ports held in settings follow their current value. Reading stops at the
 * row with the empty name, so new rows must go before it. Where a support key is given, its value
 * in the defaults file decides whether the service is enabled and the row's own enabled column is
 * not used.
 */
#include "kest_firewall.h"

namespace {

// A direction without ports: present is 0, so AddBuiltins skips it and does not treat the missing
// text and getter as an error. Except for cifs, the rows with a name use it for their source.
constexpr KEST_FW_BUILTIN_PORTS kNone = {0, 0, nullptr, nullptr};

// Ports known in advance, as digits separated by commas. KESTFWPortsParse refuses other
// characters, so a range such as "3240-3259" cannot be given here and has to come from a getter.
constexpr KEST_FW_BUILTIN_PORTS Fixed(int protocol, const char *ports)
{
    // Fixed(kTcp, "23") gives {1, KEST_FW_PROTO_TCP, "23", nullptr}. BuiltinPorts looks at the
    // text first, so the getter is not needed.
    return {1, protocol, ports, nullptr};
}

// Ports worked out at run time. The null text sends BuiltinPorts to the getter, and a getter that
// fails or finds no ports keeps the service out of the list.
constexpr KEST_FW_BUILTIN_PORTS From(int protocol, KEST_FW_PORT_GETTER getter)
{
    return {1, protocol, nullptr, getter};
}

// One protocol covers a whole direction, not single ports: nfs uses kBoth, so 111, 2049 and 892
// each count for TCP and UDP. A service that needs different protocols must split them by
// direction, as cifs does with UDP for its source and TCP for its destination.
constexpr int kTcp = KEST_FW_PROTO_TCP;
constexpr int kUdp = KEST_FW_PROTO_UDP;
constexpr int kBoth = KEST_FW_PROTO_BOTH;

}  // namespace

// Columns: name, support key, enabled, forward, description section and key,
// title section and key, source, destination. bonjour and kx70 carry their
// "opt" key as the description and the "desc" key as the title, as the
// interface texts expect them.
const KEST_FW_BUILTIN_SERVICE KESTFWBuiltinServiceTable[] = {
    {"telnet", nullptr, 1, 1, "firewall", "firewall_service_desc_telnet", "firewall",
     "firewall_service_opt_telnet", kNone, Fixed(kTcp, "23")},
    {"ssh", nullptr, 1, 1, "firewall", "firewall_service_desc_ssh", "firewall",
     "firewall_service_opt_ssh", kNone, Fixed(kTcp, "22")},
    {"wmq", nullptr, 1, 1, "firewall", "firewall_service_desc_vxm_http", "firewall",
     "firewall_service_opt_vxm_http", kNone, From(kTcp, KESTFWAdminPortGet)},
    {"wmq_https", nullptr, 1, 1, "firewall", "firewall_service_desc_vxm_https", "firewall",
     "firewall_service_opt_vxm_https", kNone, From(kTcp, KESTFWSecureAdminPortGet)},
    {"mysql", "supportmysql", 1, 0, "firewall", "firewall_service_desc_mysql", "firewall",
     "firewall_service_opt_mysql", kNone, Fixed(kTcp, "3306")},
    {"netbkp", "netbkp", 1, 1, "firewall", "firewall_service_desc_netbkp", "firewall",
     "firewall_service_opt_netbkp", kNone, Fixed(kTcp, "873")},
    {"ups_server", "supportups", 1, 0, "firewall", "firewall_service_desc_ups", "tree", "leaf_ups",
     kNone, Fixed(kTcp, "3493")},
    {"findhostd", nullptr, 1, 0, "firewall", "firewall_service_desc_findhostd", "firewall",
     "firewall_service_opt_findhostd", kNone, Fixed(kUdp, "1234,9997,9998,9999")},
    {"http", nullptr, 1, 1, "firewall", "firewall_service_desc_http", "firewall",
     "firewall_service_opt_http", kNone, Fixed(kTcp, "80")},
    {"https", nullptr, 1, 1, "firewall", "firewall_service_desc_http", "firewall",
     "firewall_service_opt_https", kNone, Fixed(kTcp, "443")},
    {"http_extra", nullptr, 1, 1, "firewall", "firewall_service_desc_http", "firewall",
     "firewall_service_opt_http_extra", kNone, From(kTcp, KESTFWHttpExtraPortGet)},
    {"webdav_http", nullptr, 1, 1, "tree", "leaf_webdav", "tree", "leaf_webdav", kNone,
     From(kTcp, KESTFWWebDavPortGet)},
    {"webdavs_https", nullptr, 1, 1, "tree", "leaf_webdav", "firewall",
     "firewall_service_opt_https", kNone, From(kTcp, KESTFWWebDavsPortGet)},
    {"nfs", "supportNFS", 1, 1, "firewall", "firewall_service_desc_nfs", "tree", "leaf_nfs", kNone,
     Fixed(kBoth, "111,2049,892")},
    {"cifs", nullptr, 1, 1, "firewall", "firewall_service_desc_smb", "firewall",
     "firewall_service_opt_smb", Fixed(kUdp, "137"), Fixed(kTcp, "137,138,139,445")},
    {"afp", nullptr, 1, 1, "firewall", "firewall_service_desc_afp", "network", "apple_subject",
     kNone, Fixed(kTcp, "548")},
    {"ftp", nullptr, 1, 1, "firewall", "firewall_service_desc_ftp", "tree", "leaf_ftp", kNone,
     From(kTcp, KESTFWFtpPortGet)},
    {"snmp", nullptr, 1, 0, "firewall", "firewall_service_desc_snmp", "tree", "leaf_snmp", kNone,
     Fixed(kUdp, "161")},
    {"watchpost_ipcam", nullptr, 1, 0, "firewall", "firewall_service_desc_upnp_msearch", "firewall",
     "firewall_service_opt_upnp_msearch", kNone, From(kUdp, KESTFWIpcamPortGet)},
    {"mfp", "supportMFP", 1, 0, "firewall", "firewall_service_desc_mfp", "firewall",
     "firewall_service_opt_mfp", kNone, From(kTcp, KESTFWMfpPortGet)},
    {"iscsitrg", "support_iscsi_target", 1, 1, "tree", "leaf_iscsitrg", "tree", "leaf_iscsitrg",
     kNone, Fixed(kTcp, "3260,3261")},
    {"bonjour", nullptr, 1, 0, "firewall", "firewall_service_opt_bonjour", "firewall",
     "firewall_service_desc_bonjour", kNone, Fixed(kUdp, "5353")},
    {"kx70", "rt_kx", 1, 0, "firewall", "firewall_service_opt_kx70", "firewall",
     "firewall_service_desc_kx70", kNone, Fixed(kUdp, "19999")},
    {"lpr", nullptr, 1, 0, "firewall", "firewall_service_desc_lpr", "firewall",
     "firewall_service_opt_lpr", kNone, Fixed(kTcp, "515")},
    {"ipp", nullptr, 1, 0, "firewall", "firewall_service_desc_ipp", "firewall",
     "firewall_service_opt_ipp", kNone, Fixed(kTcp, "631")},
    {"", nullptr, 0, 0, "", "", "", "", kNone, kNone},
};
