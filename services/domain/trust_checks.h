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

// The pid that a fetch of domain names left in its pid file in /tmp: 0 for
// a file that names none, -1 when there is no such file. Only the file as
// the fetch writes it counts, root's own with one name (a second name could
// be any daemon's pid file, laid there before the fetch made its own), read
// through the descriptor that judged it; anything else is left where it is.
int FetchPid(const char *pidFile);
// Whether a fetch runs: FetchPid finds its file, even when its process has
// gone (only the fetch's own end removes it).
bool FetchRunning(const char *pidFile);

}  // namespace kest::services::domain

#endif
