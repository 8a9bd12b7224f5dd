#ifndef KEST_SERVICES_TRUST_CHECKS_H
#define KEST_SERVICES_TRUST_CHECKS_H

// Whether the trusted domains can be worked with here.

namespace kest::services::domain {

// Whether the model supports trusted domains ("supporttrustdomain"); sets
// QLIB_ERR_NOT_PERMITTED when not.
bool TrustSupported();

// Whether the trusted domains' FQDNs can be looked up: Active Directory
// mode and the trust_domain_info file there (its absence logged).
bool TrustInfoAvailable();

// Whether a fetch of domain names runs: its pid file in /tmp is root's own
// and can be read, even when its process has gone (only the fetch's own end
// removes it). Anything else at the name is put aside and means none runs.
bool FetchRunning(const char *pidFile);

}  // namespace kest::services::domain

#endif
