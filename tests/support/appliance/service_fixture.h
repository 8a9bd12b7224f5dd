#ifndef KEST_TESTS_SERVICE_FIXTURE_H
#define KEST_TESTS_SERVICE_FIXTURE_H

// The appliance around service definitions and the firewall: the router
// tool's stand-in and settings that give every firewall port getter a value.
// Inside the sandbox only.

#include <string>

namespace kest::test {

// /usr/kest/sbin/kestroutertool: "--set ..." prints setLine as its first
// line (nothing when it is empty), "--hup" exits with hupStatus. Its calls
// are recorded (StandInCalls).
void InstallRouterTool(const std::string &setLine = "OK", int hupStatus = 0);

// /etc/kestinfo.conf with a port for every built-in service: admin 5000,
// secure admin 5001, the extra http port 8080, WebDAV 5005 and 5006, FTP 21
// with the passive ports 55536-55663, syslog 514.
void WriteServicePortSettings();

}  // namespace kest::test

#endif
