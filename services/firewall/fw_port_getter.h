#ifndef KEST_SERVICES_FW_PORT_GETTER_H
#define KEST_SERVICES_FW_PORT_GETTER_H

// What the firewall's port getters share: their settings and their lists.

#include <string>
#include <vector>

#include "qlib_szlist.h"

namespace kest::services {

// The setting as it fits into 16 bytes: 1 found, 0 absent, -1 unreadable
// (logged "Failed to get val of").
int FWSettingRead(const char *key, std::string *value);

// Whether a yes-switch of the settings is on; an absent one is.
bool FWSwitchOn(const char *key);

// The getter's answer: null list address QLIB_ERR_BAD_PARAMETER and -1 (logged "Bad
// parameters"); else the texts, when there are any, in a new list in
// *ppList: 0, or -1 when it cannot be allocated.
int FWCheckListAddress(PQLIBSZLIST *ppList);
int FWPortsGive(PQLIBSZLIST *ppList, const std::vector<std::string> &ports);

// A getter of the one port a setting names: none when it is absent or empty;
// an unreadable setting gives none too, or fails with failUnreadable.
int FWSettingPortGet(PQLIBSZLIST *ppList, const char *key, bool failUnreadable);

}  // namespace kest::services

#endif
