// The port conflict check: the ports asked for against the forwarding rules,
// the firewall services, the appliance's own services and the ports bound now.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_firewall.h"
#include "kest_net_probe.h"
#include "kest_port_conflict.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_str.h"
#include "port_text_compare.h"
#include "settings-files/settings_read.h"
#include "sz_owners.h"

using kest::services::PortSpan;
using kest::services::PortSpans;
using kest::services::PortTextCompare;
using kest::core::SzHashPtr;
using kest::core::SzListPtr;

namespace {

// What the check is asked, split up once.
struct Request {
    SzListPtr skip{QLIBCSzListAlloc(512)};
    SzListPtr ports{QLIBCSzListAlloc(512)};
    SzListPtr protocols{QLIBCSzListAlloc(512)};  // lower-cased
    const char *portText = nullptr;
    // With -1 or 0 FirewallSource passes over every service, because it needs at least one shared
    // protocol bit.
    int bits = -1;  // -1: no valid protocol list

    // True when the caller asked to leave this service out, usually the one whose ports are being
    // set.
    bool Skips(const char *name) const { return QLIBCSzListFind(skip.get(), name) >= 0; }
    bool Names(const char *protocol) const
    {
        return QLIBCSzListFind(protocols.get(), protocol) >= 0;
    }
};

using PortConflictRange = kest::base::OwnedPtr<QLIB_PORT_RANGE, QLIBPortRangeFree>;

// A new empty set; null, logged, when it cannot be made.
PortConflictRange NewPortConflictRange()
{
    PortConflictRange set(QLIBPortRangeCreate());
    if (set == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeCreate()");
    }
    return set;
}

// ---- Port-forwarding rules ----

int RuleSource(const Request &request, KEST_SERVICE_CONF_PORT **conflicts)
{
    const char *path = KEST_PORTFORWARD_RULES;
    // No rules file means no rules, hence no conflict and no error.
    if (!QLIBCFileExist(path)) {
        return 0;
    }
    SzListPtr names(QLIBCSzListAlloc(1024));
    if (names.get() == nullptr || QLIBCFileEnumSection(path, kest::base::Out(names)) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCFileEnumSection" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // Adds up the matches of all rules without stopping at the first, so that the conflict list is
    // complete.
    int found = 0;
    for (int i = 0; i < QLIBCSzListCount(names.get()); ++i) {
        const char *name = QLIBCSzListItem(names.get(), i);
        // A fresh hash for each rule, so keys of one section cannot be taken for keys of the next.
        SzHashPtr rule(QLIBCSzHashAlloc(1024));
        if (rule.get() == nullptr || QLIBCFileGetSection(path, name, kest::base::Out(rule)) <= 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Section not found or failed to get section(%s) from %s", name,
                     path);
            return -1;
        }
        // Only a rule with a service_id can be skipped; one without it is always compared.
        const char *service = QLIBCSzHashGetValue(rule.get(), "service_id");
        if (service != nullptr && request.Skips(service)) {
            continue;
        }
        // All three keys are checked before any comparison, which makes the lookups in the next
        // loop non-null.
        for (const char *key : {"protocol name", "s_port", "r_port"}) {
            if (QLIBCSzHashGetValue(rule.get(), key) == nullptr) {
                QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
                QLIB_LOG(LOG_ERR, "%s:%d Failed to get [%s] of section(%s) from %s", key, name,
                         path);
                return -1;
            }
        }
        // Both ports of a rule count, so a request for 8080 conflicts with a rule that has 8080 as
        // either s_port or r_port.
        for (const char *key : {"s_port", "r_port"}) {
            int pieces =
                PortTextCompare(request.portText, QLIBCSzHashGetValue(rule.get(), key), conflicts);
            if (pieces < 0) {
                return -1;
            }
            found += pieces;
        }
    }
    return found > 0 ? 1 : 0;
}

// ---- Firewall services ----

int FirewallSource(const Request &request, KEST_FW_SERVICE *services,
                   KEST_SERVICE_CONF_PORT **conflicts)
{
    int found = 0;
    for (const KEST_FW_SERVICE *service = services; service != nullptr; service = service->pNext) {
        // A service matters only if it shares a protocol with the request. With tcp as 1 and udp
        // as 2, a request for tcp passes over a udp service (2 & 1 is 0) but compares one with
        // both (3 & 1 is 1).
        if (request.Skips(service->szName) || request.bits <= 0 ||
            (service->dst.protocol & request.bits) == 0) {
            continue;
        }
        for (int i = 0; i < QLIBCSzListCount(service->dst.pList); ++i) {
            int pieces = PortTextCompare(request.portText, QLIBCSzListItem(service->dst.pList, i),
                                         conflicts);
            if (pieces < 0) {
                return -1;
            }
            found += pieces;
        }
    }
    return found > 0 ? 1 : 0;
}

// ---- The appliance's own services ----

struct BuiltinPort {
    // Naming either of these services in the skip list leaves out all keys of the row. Unused
    // slots are null, which is why both loops test for it.
    const char *skippedBy[2];
    const char *keys[2];
};

// To have another built-in service checked, add a row with its skip names and the setting keys
// that hold its ports.
const BuiltinPort kBuiltinPorts[] = {
    {{"ftp"}, {"ftpport", "ftplowport"}},
    {{"http_extra", "http"}, {"httpport"}},
    {{"wmq"}, {"admin_port"}},
    {{"wmq_https"}, {"secure_admin_port"}},
    {{"webdav_http"}, {"WebDavPort"}},
    {{"webdavs_https"}, {"secure_WebDavPort"}},
    {{"syslog_server"}, {"syslogport"}},
};

// Collects the ports of the services the skip list does not name.
int GetAllNonSkipServicePort(const Request &request, QLIB_PORT_RANGE *set)
{
    for (const BuiltinPort &row : kBuiltinPorts) {
        bool skipped = false;
        for (const char *name : row.skippedBy) {
            skipped = skipped || (name != nullptr && request.Skips(name));
        }
        for (const char *key : row.keys) {
            if (!skipped && key != nullptr && GetServicePort(key, set) < 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to GetServicePort(), service = [%s]", key);
                return -1;
            }
        }
    }
    return 0;
}

// Builds one range set from the built-in ports and one from the request, intersects them, and
// merges the overlap with the conflicts found so far.
int BuiltinSource(const Request &request, KEST_SERVICE_CONF_PORT **conflicts)
{
    PortConflictRange builtin = NewPortConflictRange();
    PortConflictRange tested = NewPortConflictRange();
    PortConflictRange overlap = NewPortConflictRange();
    // The three sets free themselves on each early return, and *conflicts is replaced only after
    // every step has succeeded.
    if (builtin == nullptr || tested == nullptr || overlap == nullptr) {
        return -1;
    }
    if (GetAllNonSkipServicePort(request, builtin.get()) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to GetAllNonSkipServicePort()");
        return -1;
    }
    if (QLIBPortRangeImport(tested.get(), request.portText) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeImport().");
        return -1;
    }
    if (QLIBPortRangeOverlap(builtin.get(), tested.get(), overlap.get()) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeOverlap()");
        return -1;
    }
    // Taken before the join, because afterwards the set also holds conflicts from earlier sources
    // and its count would no longer speak for this one.
    const bool conflict = overlap->count > 0;
    // Wraps the caller's list as a range set for the join. It is a plain struct, not an owner, so
    // leaving this function does not free the list.
    QLIB_PORT_RANGE found = {0, *conflicts};
    if (QLIBPortRangeJoin(overlap.get(), &found) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeJoin()");
        return -1;
    }
    // The list so far becomes the merged set.
    KESTServiceConfPortListFree(*conflicts);
    *conflicts = overlap->first;
    // The caller now owns the list; without this reset the destructor of overlap would free it
    // too.
    overlap->first = nullptr;
    overlap->count = 0;
    return conflict ? 1 : 0;
}

// ---- Ports in use ----

struct VirtualHosts {
    const char *path;
    const char *services[2];  // the skip-list names that own its ports
    std::vector<int> ports;
};

// Reads the "Listen" ports of both files. 0 or -1.
int ReadVirtualHosts(std::vector<VirtualHosts> *hosts)
{
    std::string value;
    // Used when the setting is absent or empty. Text that is not a number becomes 0 through atoi
    // and is refused below.
    int max = 30;
    if (kest::services::SettingRead(QLIB_INFO_CONF, "maxvhost", 16, &value) > 0) {
        max = atoi(value.c_str());
    }
    if (max < 1 || max > 100) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d wrong max vhost num: %d", max);
        return -1;
    }
    *hosts = {{KEST_VHOST_HTTP_CONF, {"http", "http_extra"}, {}},
              {KEST_VHOST_HTTPS_CONF, {"https", nullptr}, {}}};
    for (VirtualHosts &file : *hosts) {
        // Gives the reader room for max ports; the resize after the call cuts the list to those
        // found, so unused zero slots are not taken for ports.
        file.ports.resize(static_cast<size_t>(max));
        int count = KESTVHostPortGet(file.path, file.ports.data(), max);
        if (count < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            QLIB_LOG(LOG_ERR, "%s:%d KESTVHostPortGet() failed!! file[%s]", file.path);
            return -1;
        }
        file.ports.resize(static_cast<size_t>(count));
    }
    return 0;
}

// Drops each port from first to last, both ends included; a single port is passed as both.
void RemovePorts(std::vector<int> *used, int first, int last)
{
    used->erase(std::remove_if(used->begin(), used->end(),
                               [&](int port) { return port >= first && port <= last; }),
                used->end());
}

// The ports bound now between first and last for the protocol, less the
// ports the skipped services own: 1 when some are left or a virtual host of
// a service not skipped listens there, else 0; -1.
int InUse(const Request &request, KEST_FW_SERVICE *services, const std::vector<VirtualHosts> &hosts,
          int first, int last, int protocol)
{
    // Both ends count: 8000 to 8009 needs 10 slots.
    const int room = last - first + 1;
    int *ports = static_cast<int *>(calloc(static_cast<size_t>(room), sizeof(int)));
    if (ports == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d out of memory!!");
        return -1;
    }
    // Goes in as the size of the buffer and comes back as the number of ports filled in.
    int count = room;
    if (QLIBNetGetPortUsedInRange(ports, &count, first, last, protocol) < 0) {
        // A failed probe is treated as no bound ports; the virtual hosts below are still checked.
        count = 0;
    }
    std::vector<int> used(ports, ports + count);
    free(ports);
    for (const VirtualHosts &file : hosts) {
        bool owned = false;
        for (const char *service : file.services) {
            owned = owned || (service != nullptr && request.Skips(service));
        }
        // A configured port of a service that is not skipped is a conflict even if the probe did
        // not report it.
        for (int port : file.ports) {
            if (!owned && port >= first && port <= last) {
                return 1;
            }
        }
        // Ports of a skipped service are its own. With used {80, 8080}, "http" skipped and 8080 in
        // its file, only 80 is left, which still counts as a conflict.
        if (owned) {
            for (int port : file.ports) {
                RemovePorts(&used, port, port);
            }
        }
    }
    // Firewall services named in the skip list give up their ports in the same way, if they use
    // the protocol being tested.
    for (int i = 0; i < QLIBCSzListCount(request.skip.get()); ++i) {
        const KEST_FW_SERVICE *service =
            services != nullptr
                ? KESTFWServiceFind(services, QLIBCSzListItem(request.skip.get(), i))
                : nullptr;
        if (service == nullptr || (service->dst.protocol & protocol) == 0) {
            continue;
        }
        for (int j = 0; j < QLIBCSzListCount(service->dst.pList); ++j) {
            std::vector<PortSpan> spans;
            // An entry that cannot be parsed removes nothing, so its ports may still be counted as
            // in use.
            if (PortSpans(QLIBCSzListItem(service->dst.pList, j), '-', &spans)) {
                for (const PortSpan &span : spans) {
                    RemovePorts(&used, span.first, span.last);
                }
            }
        }
    }
    return used.empty() ? 0 : 1;
}

// Runs InUse for each requested port or range and each requested protocol. It adds nothing to the
// conflict list, so a result of 1 may come with an empty list.
int InUseSource(const Request &request, KEST_FW_SERVICE *services)
{
    std::vector<VirtualHosts> hosts;
    if (ReadVirtualHosts(&hosts) < 0) {
        return -1;
    }
    int conflict = 0;
    for (int i = 0; i < QLIBCSzListCount(request.ports.get()); ++i) {
        const char *item = QLIBCSzListItem(request.ports.get(), i);
        // "6881:6889" gives first 6881 and last 6889; a plain "80" gives 80 for both.
        const char *colon = strchr(item, ':');
        int first = atoi(item);
        int last = colon != nullptr ? atoi(colon + 1) : first;
        // atoi returns 0 for text that is not a number, so an item like "abc" ends up here.
        if (first == 0 && last == 0) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            QLIB_LOG(LOG_ERR, "%s:%d Invalid Argument!!" QLIB_ERR_FMT, QLIB_ERR_ARGS);
            return -1;
        }
        // InUse sizes its buffer from the range, so the order matters: "90:80" left as it is would
        // give 80 - 90 + 1, a size of -9.
        if (first > last) {
            std::swap(first, last);
        }
        // Only tcp and udp can be probed; other protocol names in the request add nothing here.
        // The numbers are the bits also tested against a firewall service's protocol.
        for (const auto &[name, protocol] : {std::pair<const char *, int>{"tcp", 1}, {"udp", 2}}) {
            if (!request.Names(name)) {
                continue;
            }
            int found = InUse(request, services, hosts, first, last, protocol);
            if (found < 0) {
                return -1;
            }
            conflict |= found;
        }
    }
    return conflict;
}

}  // namespace

// Returns 1 for a conflict, 0 for none and -1 on failure. *ppConflicts must be null or a valid
// list on entry, and the caller frees it whatever the result, since sources that ran before a
// failure may have added to it.
int KESTServiceIsPortConflict(const char *szSkip, const char *szPorts, const char *szProtocols,
                              int flags, KEST_SERVICE_CONF_PORT **ppConflicts)
{
    if (szSkip == nullptr || szPorts == nullptr || szProtocols == nullptr ||
        ppConflicts == nullptr || flags < 1 || flags > 31) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Invalid Argument!!");
        return -1;
    }
    Request request;
    request.portText = szPorts;
    if (request.skip.get() == nullptr || request.ports.get() == nullptr ||
        request.protocols.get() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCSzListAlloc" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // Lower-cased so that "TCP" in the request matches the "tcp" that InUseSource asks for.
    std::string lower = szProtocols;
    QLIBCStrCaseLower(&lower[0], 0, nullptr, 0);
    if (QLIBCStrTok(szSkip, " \t,", kest::base::Out(request.skip)) < 0 ||
        QLIBCStrTok(szPorts, " \t,", kest::base::Out(request.ports)) < 0 ||
        QLIBCStrTok(lower.c_str(), " \t,", kest::base::Out(request.protocols)) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to skiped services into list!");
        return -1;
    }
    std::string words = szProtocols;  // parsed in place: the caller's text stays
    request.bits = KESTServiceConfProtocolParse(&words[0]);

    // Fetched once for two sources: the firewall check compares these services, and the in-use
    // check subtracts the ports of skipped ones.
    KEST_FW_SERVICE *services = nullptr;
    if ((flags & (KEST_PORT_SOURCE_FIREWALL | KEST_PORT_SOURCE_IN_USE)) &&
        KESTFWServiceEnum(&services) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enumerate services" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // The chosen sources run in turn even after a conflict is found, so the list covers them all.
    // A failure stops the sources that follow.
    int conflict = 0;
    int result = 0;
    if (flags & KEST_PORT_SOURCE_RULES) {
        result = RuleSource(request, ppConflicts);
        // max keeps a -1 out of the flag, so conflict stays 0 or 1.
        conflict |= std::max(result, 0);
    }
    if (result >= 0 && (flags & KEST_PORT_SOURCE_FIREWALL)) {
        result = FirewallSource(request, services, ppConflicts);
        conflict |= std::max(result, 0);
    }
    if (result >= 0 && (flags & KEST_PORT_SOURCE_BUILTIN)) {
        result = BuiltinSource(request, ppConflicts);
        conflict |= std::max(result, 0);
    }
    if (result >= 0 && (flags & KEST_PORT_SOURCE_IN_USE)) {
        result = InUseSource(request, services);
        conflict |= std::max(result, 0);
    }
    // Reached after a failed source as well, so the services are freed before the result is
    // chosen.
    KESTFWServiceFree(services);
    return result < 0 ? -1 : conflict;
}
