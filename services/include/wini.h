#ifndef KEST_SERVICES_WINI_H
#define KEST_SERVICES_WINI_H

// Windows-domain membership: joining an Active Directory or NT4-style domain
// and leaving it, Samba's [global] membership keys, the Kerberos login, the
// domain's files under /usr/kest/etc/private/, its SIDs and trusted domains,
// and the join's state file that the administration interface reads.
//
// Passwords reach the Samba and Kerberos tools only on their standard input:
// never in an argument list, a command line, a file or a log line.

#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

// What a join or leave is asked to do.
typedef struct WINI_JOIN_INFO {
    int32_t join;          // 1 join a domain, 0 leave it (workgroup mode)
    int32_t keepSamba;     // non-zero: Samba is not started again (boot-time callers)
    const char *szDomain;  // DNS or NetBIOS name of the domain; the workgroup for a leave
    const char *szUser;    // the account that joins ("DOMAIN\user" and "user@realm" taken too)
    const char *szPassword;
    char szDCList[128];     // domain controllers, comma-separated; "host:port"; "*" a wildcard
    char szKDCList[8196];   // filled during an Active Directory join
    char szRealm[256];      // the Kerberos realm, when known
    char szWorkgroup[128];  // the NetBIOS domain name, when known
} WINI_JOIN_INFO;

#define WINI_STATE_FILE "/var/log/winlock.state"

QLIB_BEGIN_DECLS

// ---- The join ----

// Joins (join 1) or leaves (0) the domain as the record says. 0, or -1 (the
// state file and syslog say why; every failure after the backup of the
// settings puts them back).
int KESTWinJoin1(const WINI_JOIN_INFO *pInfo);
// Writes step=message into the state file and, while it holds no error
// text yet, records the step and message as the first error. 0 or -1.
int WINIState1Set(const char *szStep, const char *szMessage);
// The Active Directory join command, then [global] with security=ads
// (signing 1: with LDAP signing). 0 or -1.
int WINIAdsJoinSetConf(const WINI_JOIN_INFO *pCopy, int signing);
// The NT4-style join: workgroup, primary controller, join command, [global]
// with security=domain. 0 or -1.
int WININt4Join(WINI_JOIN_INFO *pCopy);
// "net ads info" against each server of the comma-separated list (by
// workgroup, name, then address) into the private adsinfo file: 0 at the
// first that answers, -1.
int WINIAdsInfoGet(const char *szList);
// The NetBIOS name of the appliance ("netbios name" of smb.conf, else the
// host name) into at least 64 bytes. 0 or -1.
int WINIGetNetbiosName(char *szBuf, int cbBuf);
// 1 when the appliance's NetBIOS name is the workgroup's (any letter case),
// else 0.
int WINICheckHostNameConflict(const char *szWorkgroup);
// 1 when DNS gives the appliance's name under the realm an address none of
// its interfaces has (logged, never refusing a join), 0 when not, -1 when
// the check could not be made.
int CheckDNSHostConflict(const char *szRealm);
// Puts smb.conf and the private workgroup file back from their backups and
// removes the domain user and group markers.
void WINIJoinRestore(void);
// Runs the "dirsvs_leave" and "dirsvs_join" plugin scripts for a change of
// domain against what was before.
void WINIDirSvsNotify(const char *szOldName, const char *szOldSid, int wasMember, int hadSid);
// Starts (1) or stops (0) Samba: 1 when it was handled, else -1.
int KestWinNetwork(int start);
// Stores the account the domain lists are fetched with. 0 or -1.
int WINISetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword);

// ---- Samba's [global] membership and the Kerberos login ----

// The realm (security=ads) or workgroup into szName, whether the appliance
// is a domain member and (when asked) whether Samba runs. 0 or -1.
int WINIQuery1(char *szName, int cbName, int *pfMember, int *pfRunSamba);
// 1 when "runsamba" of /etc/kestinfo.conf is "yes", else 0 (also when the
// settings lock or the read fails).
int WINIIsRunSamba(void);
// 1 when the first "security" of smb.conf is "ads", else 0.
int WINIIsSecurityAds(void);
// Rewrites [global] for a join (ads 1: Active Directory, 0: NT4) or a leave.
// 0 or -1.
int ErrWINISmbConfModify1(const WINI_JOIN_INFO *pCopy, int ads, int signing);
// Drops the commented-out keys ("#", ";") from a section's hash: their
// number, or -1.
int WINITrimMarkElements(PQLIBSZHASH pHash);
// Writes the join configuration smb.ads and runs the join command. 0 or -1.
int WINICheckAndJoinDomain(const WINI_JOIN_INFO *pCopy, int ads, int signing);
// A Kerberos ticket for the record's account (useAddresses 1: the DC list as
// KDCs, with one retry without DNS). 0 or -1.
int WINIDoKrb5Login(const WINI_JOIN_INFO *pCopy, int useAddresses);
// Writes /etc/krb5.conf for one login attempt. 1 or -1.
int WINICreateKrb5Conf(const WINI_JOIN_INFO *pCopy, int useAddresses, int firstAttempt);
// "domainjoined" yes (and the domain administrator groups) or no. 0 or -1.
int WINISetDomainJoined(int join);

// ---- Domain files ----

// "net lookup ldap" for the realm into the private kdc_ip file: 1, or 0.
int KESTWinISearchLDAP(const char *szRealm);
// The servers of kdc_ip, comma-separated, as whole lines that fit: 1 when
// there was one, else -1.
int KESTWinIGetKDCIP(char *szBuf, int cbBuf);
// The primary controller's address of pdc_ip into 16 bytes: 1 or -1.
int WINIGetPDCIP(char *szBuf);
// The key of the private domain_info file: the value's length + 1, 0 when
// absent, -1.
int WINIDomainInfoGet(const char *szKey, char *szBuf, int cbBuf);
// The domain controller under the server key: 1 when it is there and was
// last seen at most 30 seconds ago (or no time is recorded), 0 when older or
// absent, -1.
int WINIDomainInfoDCGet(const char *szServerKey, const char *szTimeKey, char *szBuf, int cbBuf);
// Writes key=value (formatted) into domain_info. 0 or -1.
int WINIDomainInfoSet(const char *szKey, const char *szFormat, ...) QLIB_PRINTF(2, 3);
// The domain group that the first server of the list to answer "nmblookup
// -A" names, also written to the private workgroup file. 0 or -1.
int WINIWorkgroup(char *szBuf, int cbBuf, const char *szList);
// The workgroup of the private workgroup file. 0 or -1.
int WINIReadADSWorkgroup(char *szBuf, int cbBuf);
// The "workgroup" of smb.conf (empty when absent). 0 or -1.
int WINIWorkgroupGet(char *szBuf, int cbBuf);
// 1 when the name is the smb.conf workgroup (any letter case), else 0.
int WINIIsJoinedDomain(const char *szName);
// The domain's SID: 1, 0 when not a member or Samba is off, -1.
int KESTDomSidGet(char *szSid, int cbSid);
// The SID of the named domain. 0 or -1.
int WINIDomSidGetByName(const char *szDomain, char *szSid, int cbSid);
// The account name of a SID. 0 or -1.
int KESTDomainNameGetBySid(const char *szSid, char *szName, int cbName);

// ---- Trusted domains (QLIB_ERR_NOT_PERMITTED where the model does not support them) ----

// Trusted domains are always enabled: 1.
int WINIIsEnableTrustDomain(void);
int WINISetEnableTrustDomain(int enable);
// The FQDN of a trusted domain, and the domain of an FQDN, from the private
// trust_domain_info file (Active Directory only). 0 or -1.
int WINIGetFQDNByDomain(const char *szDomain, char *szBuf, int cbBuf);
int WINIGetDomainByFQDN(const char *szFQDN, char *szBuf, int cbBuf);
// Rebuilds trust_domain_info and domain_list (the joined domain and the
// trusted domains that answer), unless a list fetch runs. 0 or -1.
int WINITrustDomainInfoUpdate(void);
// Pushes every domain of domain_list (built first when missing). 0 or -1.
int WINIGetAllTrustDomain(PQLIBSZLIST *ppList);
// The stored account the lists are fetched with; a stored account without
// password leaves szPass as it was. 0 or -1.
int WINIGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass,
                          int cbPass);

// Removes the web file manager's cached share lists of domain users
// (/tmp/webfm/*webfm.domain.validshare*). 0, or -1 when /tmp/webfm cannot be
// opened.
int WINIWebfmValidShareClear(void);

QLIB_END_DECLS

#endif
