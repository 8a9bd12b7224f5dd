#ifndef KEST_SERVICES_DOMAIN_FILES_H
#define KEST_SERVICES_DOMAIN_FILES_H

// The Windows-domain functions' files and the tools they run (the list
// fetches' pid files are shared_names.h's: KEST_DOMAIN_USER_PID_FILE and
// KEST_DOMAIN_GROUP_PID_FILE).

namespace kest::services::domain {

constexpr const char *kSmbConf = "/usr/kest/etc/smb.conf";
constexpr const char *kSmbAds = "/usr/kest/etc/smb.ads";
constexpr const char *kSmbInfoConf = "/usr/kest/etc/smbinfo.conf";
constexpr const char *kKrb5Conf = "/etc/krb5.conf";
constexpr const char *kStateFile = "/var/log/winlock.state";
constexpr const char *kPrivateDir = "/usr/kest/etc/private";
constexpr const char *kAdsInfo = "/usr/kest/etc/private/adsinfo";
constexpr const char *kKdcIp = "/usr/kest/etc/private/kdc_ip";
constexpr const char *kPdcIp = "/usr/kest/etc/private/pdc_ip";
constexpr const char *kWorkgroupFile = "/usr/kest/etc/private/workgroup";
constexpr const char *kDomainInfo = "/usr/kest/etc/private/domain_info";
constexpr const char *kTrustDomainInfo = "/usr/kest/etc/private/trust_domain_info";
constexpr const char *kDomainList = "/usr/kest/etc/private/domain_list";
constexpr const char *kLastJoinInfo = "/usr/kest/etc/private/last_join_info";

// The account databases' record of when their domain names expire (its
// first four bytes a time in seconds, in the machine's byte order).
constexpr const char *kExpireKey = "#KEST@EXPIRE@TIME";

constexpr const char *kNet = "/usr/kest/bin/net";
constexpr const char *kWbinfo = "/usr/kest/bin/wbinfo";
constexpr const char *kNmblookup = "/usr/kest/bin/nmblookup";
constexpr const char *kKinit = "/usr/kest/sbin/kinit";
constexpr const char *kSyncDcTime = "/usr/kest/bin/kestsyncdctime";
constexpr const char *kDcTest = "/usr/kest/bin/kestdctest";

// What the state file says of a step that failed on the system's side.
constexpr const char *kErrorSystem = "Error System.";

}  // namespace kest::services::domain

#endif
