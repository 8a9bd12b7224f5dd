#include "support/stand-ins/standin_rc.h"

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kRcDir = "/usr/kest/etc/rc.d/";

// Exits with the status, or ends by the signal -status.
std::string Ending(int status)
{
    return status < 0 ? "kill -" + std::to_string(-status) + " $$"
                      : "exit " + std::to_string(status);
}

}  // namespace

void InstallRcScript(const std::string &name, int status, const std::map<std::string, int> &byWord)
{
    std::string body = "case \"$1\" in\n";
    // A word that matches ends the script inside the case; any other falls through to the default
    // after esac. With stop set to 1 and status 0, "stop" exits 1 and "start" exits 0.
    for (const auto &[word, wordStatus] : byWord) {
        body += "'" + word + "') " + Ending(wordStatus) + " ;;\n";
    }
    body += "esac\n" + Ending(status) + "\n";
    InstallStandIn(kRcDir + name, body);
}

void InstallRcScripts(const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        InstallRcScript(name);
    }
}

std::vector<std::string> RcScriptRuns()
{
    std::vector<std::string> runs;
    for (const std::string &call : StandInCalls()) {
        if (call.rfind(kRcDir, 0) == 0) {
            // "/usr/kest/etc/rc.d/S80samba.sh stop" becomes "S80samba.sh stop".
            runs.push_back(call.substr(std::string(kRcDir).size()));
        }
    }
    return runs;
}

}  // namespace kest::test
