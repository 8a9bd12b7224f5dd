#ifndef KEST_SERVICES_CROND_HUP_H
#define KEST_SERVICES_CROND_HUP_H

namespace kest::services {

// Sends crond SIGHUP through its pid file when it has one; a failure is only
// logged.
void CrondHup(const char *function);

}  // namespace kest::services

#endif
