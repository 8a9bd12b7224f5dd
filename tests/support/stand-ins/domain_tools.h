#ifndef KEST_TESTS_DOMAIN_TOOLS_H
#define KEST_TESTS_DOMAIN_TOOLS_H

// The Samba, Kerberos and domain tools of the appliance inside the sandbox:
// one program (kest-domain-tools) installed as /usr/kest/bin/net, wbinfo,
// nmblookup, kestsyncdctime, kestdctest and /usr/kest/sbin/kinit. Each
// records its command line (StandInCalls) and answers the command forms the
// domain code uses from the state of one domain and its controllers that
// the test describes here; any other form exits 3.
//
// Passwords are taken only from standard input. What a tool read there is
// recorded with its command line (DomainToolInputs) and is the only place
// where a password may show: the stored account (net setauthuser) is the
// last such record, not a file of its own.
//
// What the tools do beside their output:
// - net ads join / rpc join: keeps a copy of the -s file (JoinConfigurations)
//   and checks its security, workgroup and realm against the domain; writes
//   /usr/kest/etc/private/domain_info with the controller's name and the
//   present time (ads:dc_name, ads:mtime or rpc:desthost, rpc:mtime);
// - kinit: keeps a copy of /etc/krb5.conf (Krb5Configurations) and reads
//   its default_realm;
// - listings (net ads|rpc user|group ...) print "DOMAIN\name" and two more
//   characters per name.

#include <string>
#include <utility>
#include <vector>

namespace kest::test {

constexpr const char *kNmblookup = "/usr/kest/bin/nmblookup";

struct TrustedDomain {
    std::string name;  // NetBIOS name, upper case
    std::string fqdn;  // its DNS name
    std::string sid;
    std::vector<std::string> users;
    std::vector<std::string> groups;
};

// A tool call that fails: the first `times` calls (every call for -1) whose
// command line, the program's name and its arguments ("net ads join -U
// admin -s /usr/kest/etc/smb.ads"), is `command` or begins with it and a
// blank exit with `status` after printing `error` (when not empty) as a
// line on standard error. A call may also just wait `delayMs` first and
// then answer as usual (status 0 and times 0).
struct ToolFailure {
    ToolFailure(std::string command_, int times_ = -1, int status_ = 1, std::string error_ = "",
                int delayMs_ = 0)
        : command(std::move(command_)), times(times_), status(status_), error(std::move(error_)),
          delayMs(delayMs_)
    {
    }
    std::string command;
    int times;
    int status;
    std::string error;
    int delayMs;
};

struct DomainFixture {
    std::string workgroup = "CORP";
    std::string realm = "CORP.EXAMPLE";  // empty: an NT4-style domain
    std::string fqdn = "corp.example";
    std::string sid = "S-1-5-21-1004336348-1177238915-682003330";
    // The controllers' addresses; net lookup dc|pdc prints them in order.
    std::vector<std::string> dcs = {"10.0.0.5"};
    // The controller the Samba components record after a join.
    std::string dcName = "dc1.corp.example";
    // What net lookup ldap prints, a line each.
    std::vector<std::string> ldapServers = {"10.0.0.5:389"};
    std::vector<std::string> users = {"Alice", "bob"};
    std::vector<std::string> groups = {"Domain Users", "Domain Admins"};
    std::vector<TrustedDomain> trusted;
    // The account that may join and log in. The password is the test's
    // own, so that no program holds it.
    std::string adminUser = "admin";
    std::string adminPassword;
    // The account line net getauthuser prints before any net setauthuser
    // ("CORP\admin%secret"); empty: none is stored.
    std::string storedAccount;
    // wbinfo -s: SID and the line it prints ("CORP\Domain Admins 2").
    std::vector<std::pair<std::string, std::string>> sidNames;
    // nmblookup <name>: name and address rows.
    std::vector<std::pair<std::string, std::string>> netbiosNames;
    // nmblookup -A <address>: the group names the node names, by address.
    // Empty: every controller names the workgroup.
    std::vector<std::pair<std::string, std::vector<std::string>>> nodeGroups;
    std::vector<ToolFailure> failures;
};

void InstallDomainTools(const DomainFixture &fixture);
// Where InstallDomainTools puts the tools.
std::vector<std::string> DomainToolPaths();

// Only nmblookup <name>, answering from {name, address} rows: "querying
// <name> on <broadcast>", then "<address> <name><00>" per row (exit 0), or
// "name_query failed to find name <name>" (exit 1).
void InstallStandInNmblookup(const std::vector<std::pair<std::string, std::string>> &table);

struct ToolInput {
    std::string command;  // as StandInCalls records it
    std::string input;    // what standard input carried
};
// Every tool call that read its standard input, oldest first.
std::vector<ToolInput> DomainToolInputs();

// The -s files of the join commands, oldest first.
std::vector<std::string> JoinConfigurations();
// /etc/krb5.conf as each kinit found it, oldest first.
std::vector<std::string> Krb5Configurations();

}  // namespace kest::test

#endif
