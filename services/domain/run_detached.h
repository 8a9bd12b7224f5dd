#ifndef KEST_SERVICES_DOMAIN_RUN_DETACHED_H
#define KEST_SERVICES_DOMAIN_RUN_DETACHED_H

// Work the caller does not wait for.

#include <functional>

namespace kest::services::domain {

// Runs the work in a grandchild detached into a session of its own, its
// standard input, output and error on /dev/null, without waiting for it.
// False when it could not be started.
bool RunDetached(const std::function<void()> &work);

}  // namespace kest::services::domain

#endif
