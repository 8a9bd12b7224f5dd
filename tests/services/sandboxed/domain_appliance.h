#ifndef KEST_TESTS_DOMAIN_APPLIANCE_H
#define KEST_TESTS_DOMAIN_APPLIANCE_H

// An appliance that is no domain member yet, for the tests of the domain
// code: smb.conf in workgroup mode, the settings and model files, the
// domain tools' stand-in answering for a domain the test describes, ps and
// the Samba rc script, and the domain code's clock and pauses under the
// test's control.

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/stand-ins/domain_tools.h"

namespace kest::test {

constexpr const char *kSmbConf = "/usr/kest/etc/smb.conf";
constexpr const char *kPrivate = "/usr/kest/etc/private";

// [global] in workgroup mode and one share, as smb.conf holds them.
std::string WorkgroupSmbConf();

// Each test ends with a check that the domain account's password is in no
// command line, log or file (PlacesHolding).
class DomainAppliance : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the tools for `domain` as it stands.
    void InstallTools();
    // From now on the domain code's clock reads `now`.
    static void SetNow(time_t now);

    DomainFixture domain;
};

// Polls `done` every 20 ms for up to `seconds`: whether it came true, for
// the work of detached processes.
bool WaitFor(const std::function<bool()> &done, int seconds = 20);

// The value of the key in [global] of the file, or "(absent)".
std::string GlobalValue(const std::string &file, const std::string &key);

// testparm's verdict on a Samba configuration: its exit status 0 and no
// parameter it does not know.
::testing::AssertionResult TestparmAccepts(const std::string &path);

// What the Kerberos library reads of a krb5.conf ("default_realm=...",
// "dns_lookup_kdc=0|1", "kdc=..." lines), or "refused".
std::vector<std::string> Krb5Profile(const std::string &path);

// Every place outside the tools' standard-input records where the text
// shows: the tools' command lines, syslog, the files of the appliance.
std::vector<std::string> PlacesHolding(const std::string &secret);

}  // namespace kest::test

#endif
