#ifndef KEST_SERVICES_DOMAIN_PARSE_H
#define KEST_SERVICES_DOMAIN_PARSE_H

// Reading what the domain tools print and what they left in the private
// files: every function takes the text as it came, whatever it holds.

#include <string>

namespace kest::services::domain {

// The domain group a node status ("nmblookup -A") names: the first word of
// the first "#1c$ - #GROUP$" line without its leading tab, other than
// "INet~Services"; empty when there is none.
std::string NodeStatusDomainGroup(const std::string &output);

// The SID of "wbinfo -D": the text after ": " of the first line beginning
// "SID". False when there is none.
bool DomainInfoSid(const std::string &output, std::string *sid);

// The account name of "wbinfo -s": the first line up to its last blank.
// False without a line or a blank.
bool SidAccountName(const std::string &output, std::string *name);

// The stored account of "net getauthuser": domain\user%password on the
// first line; *hasPassword false when there is no "%". False without a
// backslash.
struct StoredAccount {
    std::string domain;
    std::string user;
    std::string password;
    bool hasPassword = false;
};
bool StoredAccountLine(const std::string &output, StoredAccount *account);

// The servers of kdc_ip, comma-separated: whole non-empty lines, their line
// ends dropped, while the list stays shorter than `limit` bytes.
std::string KdcServerList(const std::string &file, size_t limit);

// The primary controller's address on pdc_ip's first line, before any ":".
std::string PdcAddress(const std::string &file);

// The workgroup of the private workgroup file's first line: the text after
// its first blank, without one line end. False when the line has no blank.
bool WorkgroupOfLine(const std::string &line, std::string *workgroup);

// A name of a list file's line as the database keeps it: the line without
// the two characters the listing ends every name with (never more than the
// line has).
std::string ListedName(const std::string &line);

}  // namespace kest::services::domain

#endif
