/*
 * Updates an interface's ifcfg file for its part in a bridge, and for its addressing when that is
 * given. The record is checked first, then Plan sorts the keys into a set hash and a remove hash.
 * A .saved copy of the present file is made before QLIBCFileSetKeys gets both hashes in one call.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <syslog.h>

#include "file_replace.h"
#include "kest_net_interface.h"
#include "net_names.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"

namespace {

using Hash = std::unique_ptr<QLIBSZHASH, void (*)(PQLIBSZHASH)>;

// QLIBCSzHashSetValue takes the pointer's address and may change it, so the hash is released for
// the call and the pointer it leaves is owned again, on failure too.
bool Set(Hash &hash, const char *key, const char *value)
{
    PQLIBSZHASH raw = hash.release();
    bool ok = QLIBCSzHashSetValue(&raw, key, value) >= 0;
    hash.reset(raw);
    return ok;
}

// The keys to set and to remove for the record: false for a kind that is none.
bool Plan(const KEST_NET_IF_ADDR_CONF *pAddress, const KEST_NET_BRIDGE_CONF &bridge, Hash &set,
          Hash &remove)
{
    // Once ok is false the rest of the chain stores nothing more, and the caller gives up before
    // the file is touched.
    bool ok = Set(set, "DEVICE", bridge.szDevice);
    // Each kind also removes the keys of the others, so none stay behind when an interface changes
    // kind. Member eth0 of br0 sets DEVICE=eth0 and BRIDGE=br0 and removes TYPE, PRIMARY and
    // LOCAL_LAN.
    switch (bridge.kind) {
    case KEST_NET_BRIDGE_NONE:
        ok = ok && Set(remove, "TYPE", "") && Set(remove, "PRIMARY", "") &&
             Set(remove, "BRIDGE", "");
        break;
    case KEST_NET_BRIDGE:
    case KEST_NET_BRIDGE_LOCAL_LAN:
        ok = ok && Set(set, "TYPE", "bridge") && Set(set, "PRIMARY", bridge.szPartner) &&
             Set(remove, "BRIDGE", "");
        break;
    case KEST_NET_BRIDGE_MEMBER:
        ok = ok && Set(set, "BRIDGE", bridge.szPartner) && Set(remove, "TYPE", "") &&
             Set(remove, "PRIMARY", "");
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set bridge config with wrong type.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    ok = ok && (bridge.kind == KEST_NET_BRIDGE_LOCAL_LAN ? Set(set, "LOCAL_LAN", "yes")
                                                         : Set(remove, "LOCAL_LAN", ""));
    // Without an address record, ONBOOT, BOOTPROTO, IPADDR and NETMASK go into neither hash.
    if (pAddress != nullptr) {
        ok = ok && Set(set, "ONBOOT", pAddress->blOnBoot ? "yes" : "no");
        if (pAddress->blStatic) {
            ok = ok && Set(set, "IPADDR", pAddress->szIP) &&
                 Set(set, "NETMASK", pAddress->szMask) && Set(set, "BOOTPROTO", "static");
        } else {
            // A change from static to DHCP must also take the old address and mask out.
            ok = ok && Set(set, "BOOTPROTO", "dhcp") && Set(remove, "IPADDR", "") &&
                 Set(remove, "NETMASK", "");
        }
    }
    return ok;
}

// What may stand in the file: a device name that may form its path, a
// partner that is an interface name, and IPv4 addresses.
bool Writable(const KEST_NET_IF_ADDR_CONF *pAddress, const KEST_NET_BRIDGE_CONF &bridge)
{
    using kest::services::Ipv4TextIsValid;
    using kest::services::NetNameIsSafe;
    // An interface outside a bridge has no partner, so that field is not checked then.
    bool partnerNeeded = bridge.kind != KEST_NET_BRIDGE_NONE;
    return NetNameIsSafe(bridge.szDevice, sizeof bridge.szDevice, KEST_CHECK_SITE) &&
           (!partnerNeeded ||
            NetNameIsSafe(bridge.szPartner, sizeof bridge.szPartner, KEST_CHECK_SITE)) &&
           (pAddress == nullptr || !pAddress->blStatic ||
            (Ipv4TextIsValid(pAddress->szIP, sizeof pAddress->szIP) &&
             Ipv4TextIsValid(pAddress->szMask, sizeof pAddress->szMask)));
}

}  // namespace

int QLIBNetSetBridgeConfig(const KEST_NET_IF_ADDR_CONF *pAddress,
                           const KEST_NET_BRIDGE_CONF *pBridge)
{
    if (pBridge == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Wrong Parameter.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The deleter frees both hashes on every return below.
    Hash set(QLIBCSzHashAlloc(1024), QLIBCSzHashFree);
    Hash remove(QLIBCSzHashAlloc(1024), QLIBCSzHashFree);
    if (set == nullptr || remove == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The names first: the plan copies them, and the device names the file.
    if (!Writable(pAddress, *pBridge)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!Plan(pAddress, *pBridge, set, remove)) {
        return -1;
    }
    char path[54];
    snprintf(path, sizeof path, KEST_NET_IFCFG_FORMAT, pBridge->szDevice);
    // A new file has nothing to save. A failed copy does not stop the update.
    if (QLIBCFileExist(path)) {
        // Replaced whole: a cut leaves the copy kept before, never a part.
        (void)kest::core::ReplaceWithCopy(std::string(path) + ".saved", path);
    }
    return QLIBCFileSetKeys(path, set.get(), remove.get(), "%s=%s\n") >= 0 ? 0 : -1;
}
