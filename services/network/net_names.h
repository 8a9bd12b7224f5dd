#ifndef KEST_SERVICES_NET_NAMES_H
#define KEST_SERVICES_NET_NAMES_H

// Checks of the names and addresses that go into network files.

#include <stddef.h>

#include "path_name.h"

namespace kest::services {

// A name that may form a file name ("ifcfg-<device>"): one path component
// (path_name.h) of 1 to 15 letters, digits, ".", "_" and "-", ended within
// its field. Refused with a log line and QLIB_ERR_BAD_PARAMETER at the site.
bool NetNameIsSafe(const char *szName, size_t cbField, kest::core::CheckSite site);
// A dotted IPv4 address, ended within its field.
bool Ipv4TextIsValid(const char *szText, size_t cbField);

}  // namespace kest::services

#endif
