#ifndef KEST_SERVICES_DOMAIN_INTERNAL_H
#define KEST_SERVICES_DOMAIN_INTERNAL_H

// What the Windows-domain functions share: their files and tools, the test
// that keeps domain texts out of the settings files' structure, the
// splitting of server lists, and the clock and pause that tests replace.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "wini.h"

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
constexpr const char *kUserPidFile = "/tmp/domain_user.pid";
constexpr const char *kGroupPidFile = "/tmp/domain_group.pid";

// The account databases' record of when their domain names expire (its
// first four bytes a time in seconds, in the machine's byte order).
constexpr const char *kExpireKey = "#KEST@EXPIRE@TIME";

constexpr const char *kNet = "/usr/kest/bin/net";
constexpr const char *kWbinfo = "/usr/kest/bin/wbinfo";
constexpr const char *kNmblookup = "/usr/kest/bin/nmblookup";
constexpr const char *kKinit = "/usr/kest/sbin/kinit";
constexpr const char *kSyncDcTime = "/usr/kest/bin/kestsyncdctime";
constexpr const char *kDcTest = "/usr/kest/bin/kestdctest";

constexpr const char *kErrorSystem = "Error System.";

// The lock of smb.conf (lock_smb).
constexpr unsigned kSmbConfLock = 0x40;

// No control character in the text.
bool ControlFree(const std::string &text);
// A domain text that may stand in a settings file: no control character
// and no "[" or "]", which would end a value's line or open a section.
bool TextSafe(const std::string &text);
// Whether the domain, realm, workgroup and every DC-list entry of a join
// record are TextSafe; sets 0x0D00 and logs when not.
bool JoinTextsSafe(const WINI_JOIN_INFO &info);
// A domain name that may also stand in a file name: TextSafe, not empty,
// no "/" and no "..".
bool NameSafeInPath(const std::string &name);

// The text upper-cased as account and domain names are compared; false
// when it cannot be.
bool Upper(const std::string &text, std::string *upper);

// The fields of a separated list, empty ones dropped.
std::vector<std::string> Fields(const std::string &text, char separator);
// An entry without the ":" and port that may follow a server.
std::string WithoutPort(const std::string &entry);

// Replaces the file with the content through a temporary file beside it
// (its mode `mode`), so that a reader never sees half of it. False on
// failure, the old file left as it was.
bool WriteWholeFile(const char *path, const std::string &content, unsigned mode);

// The whole file into *text. False when it cannot be opened or read.
bool ReadText(const char *path, std::string *text);

// The text's lines without their line ends.
std::vector<std::string> Lines(const std::string &text);
// The text without one line end at its end.
std::string WithoutLineEnd(std::string line);

// Whether the model supports trusted domains ("supporttrustdomain"); sets
// 0xD900 when not.
bool TrustSupported();

// Whether the trusted domains' FQDNs can be looked up: Active Directory
// mode and the trust_domain_info file there (its absence logged).
bool TrustInfoAvailable();

// Runs the work in a grandchild detached into a session of its own, its
// standard input, output and error on /dev/null, without waiting for it.
// False when it could not be started.
bool RunDetached(const std::function<void()> &work);

// The domain functions' clock and the pause of their waits and retries.
extern time_t (*domainClock)(time_t *);
extern void (*domainPause)(unsigned seconds);

}  // namespace kest::services::domain

#endif
