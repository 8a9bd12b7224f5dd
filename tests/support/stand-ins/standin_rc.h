#ifndef KEST_TESTS_STANDIN_RC_H
#define KEST_TESTS_STANDIN_RC_H

// Stand-ins for the appliance's rc scripts under /usr/kest/etc/rc.d/: each
// records its run and exits with the status a test sets. Inside the sandbox
// only.

#include <map>
#include <string>
#include <vector>

namespace kest::test {

// Installs /usr/kest/etc/rc.d/<name>. It exits with the status given for
// its argument (its "word": stop, start, restart, ...) in byWord, else with
// `status`; a negative status ends it by that signal instead (-9: SIGKILL).
void InstallRcScript(const std::string &name, int status = 0,
                     const std::map<std::string, int> &byWord = {});
// Every named script, exiting 0.
void InstallRcScripts(const std::vector<std::string> &names);

// The rc scripts run so far as "<name> <word>" ("S80samba.sh stop"), oldest
// first.
std::vector<std::string> RcScriptRuns();

// The runs made while `call` ran.
template <typename Call>
std::vector<std::string> RcScriptRunsDuring(Call call)
{
    size_t before = RcScriptRuns().size();
    call();
    std::vector<std::string> runs = RcScriptRuns();
    return std::vector<std::string>(runs.begin() + static_cast<long>(before), runs.end());
}

}  // namespace kest::test

#endif
