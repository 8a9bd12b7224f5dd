#ifndef KEST_SERVICES_RESOLVER_FILES_H
#define KEST_SERVICES_RESOLVER_FILES_H

namespace kest::services {

// The static list, handed over to the update, which copies it into place.
constexpr const char *kResolvStatic = "/etc/resolv.conf.static";

}  // namespace kest::services

#endif
