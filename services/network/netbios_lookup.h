#ifndef KEST_SERVICES_NETBIOS_LOOKUP_H
#define KEST_SERVICES_NETBIOS_LOOKUP_H

// Asking NetBIOS for a host's addresses, for single-label names that DNS did
// not resolve.

#include <string>
#include <vector>

namespace kest::services {

// Whether the name is one NetBIOS is asked about: a single label (no "." or
// ":"), not empty and not taken for an option of the tool.
bool NetbiosAsksAbout(const char *szHost);

// The IPv4 addresses that "nmblookup <host>" answers: the first word of each
// line holding the host directly followed by "<", when it is an IPv4
// address. The host reaches the tool as one argument, never as shell text.
std::vector<std::string> NetbiosLookup(const char *szHost);

}  // namespace kest::services

#endif
