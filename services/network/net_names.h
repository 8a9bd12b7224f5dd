#ifndef KEST_SERVICES_NET_NAMES_H
#define KEST_SERVICES_NET_NAMES_H

// Checks of the names and addresses that go into network files.

#include <stddef.h>

namespace kest::services {

// A name that may form a file name ("ifcfg-<device>"): 1 to 15 letters,
// digits, ".", "_" and "-", not "." or "..", ended within its field.
bool NetNameIsSafe(const char *szName, size_t cbField);
// A dotted IPv4 address, ended within its field.
bool Ipv4TextIsValid(const char *szText, size_t cbField);

}  // namespace kest::services

#endif
