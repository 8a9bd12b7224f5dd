#include "support/appliance/service_fixture.h"

#include "support/appliance/appliance.h"

namespace kest::test {

void InstallRouterTool(const std::string &setLine, int hupStatus)
{
    // printf repeats its format for each argument, so "OK" prints the lines "OK" and "more
    // output", and only the first is the answer. The ":" keeps the case branch valid when nothing
    // is to be printed. setLine lands between single quotes in the script, so it must not contain
    // one.
    std::string print = setLine.empty() ? ":" : "printf '%s\\n' '" + setLine + "' 'more output'";
    InstallStandIn("/usr/kest/sbin/kestroutertool",
                   "case \"$1\" in\n"
                   "--set) " +
                       print +
                       " ;;\n"
                       "--hup) exit " +
                       std::to_string(hupStatus) +
                       " ;;\n"
                       "esac\n");
}

void WriteServicePortSettings()
{
    WriteSettings("/etc/kestinfo.conf", {{"admin_port", "5000"},
                                         {"secure_admin_port", "5001"},
                                         {"addport", "yes"},
                                         {"httpport", "8080"},
                                         {"runWebDav", "yes"},
                                         {"WebDavPort", "5005"},
                                         {"runWebDavHTTPS", "yes"},
                                         {"secure_WebDavPort", "5006"},
                                         {"ftpport", "21"},
                                         {"ftplowport", "55536"},
                                         {"ftphighport", "55663"},
                                         {"syslogport", "514"}});
}

}  // namespace kest::test
