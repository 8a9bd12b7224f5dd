/*
 * Puts a script in place of /usr/bin/dd that numbers its runs and makes chosen ones fail or copy
 * half of their input. The fault list and the run counter are files under /.sandbox, which is how
 * the test process and the script share them.
 */
#include "standin_dd.h"

#include <cstdlib>

#include "appliance.h"

namespace kest::test {

namespace {

constexpr const char *kRealDd = "/.sandbox/dd.real";
constexpr const char *kRuns = "/.sandbox/dd.runs";
constexpr const char *kFaults = "/.sandbox/dd.faults";

}  // namespace

void InstallDdStandIn()
{
    // A second install must not save the script itself as dd.real, since it would then exec itself
    // without end.
    if (!Exists(kRealDd)) {
        WriteFile(kRealDd, ReadFile("/usr/bin/dd"), 0755);
    }
    SetDdFaults({});
    InstallStandIn("/usr/bin/dd", std::string() +
        "n=$(( $(cat " + kRuns + ") + 1 ))\n"
        "echo $n > " + kRuns + "\n"
        "case \" $(cat " + kFaults + ") \" in\n"
        "*\" fail=$n \"*) exit 1 ;;\n"
        "*\" short=$n \"*)\n"
        "    for word; do case $word in if=*) input=${word#if=} ;; esac; done\n"
        "    exec " + kRealDd + " \"$@\" iflag=count_bytes count=$(( $(stat -L -c %s \"$input\") / 2 )) ;;\n"
        "esac\n"
        "exec " + kRealDd + " \"$@\"\n");
}

void SetDdFaults(const std::vector<DdFault> &faults)
{
    // A failing run 2 and a short run 3 give "fail=2 short=3 ". The script matches with a blank on
    // both sides, so fail=1 does not match fail=12.
    std::string text;
    for (const DdFault &fault : faults) {
        text += (fault.kind == DdFault::Fail ? "fail=" : "short=") + std::to_string(fault.nth) + " ";
    }
    WriteFile(kFaults, text);
    // Runs are numbered from the latest call of this function, the next one being 1.
    WriteFile(kRuns, "0\n");
}

unsigned DdRuns()
{
    return static_cast<unsigned>(strtoul(ReadFile(kRuns).c_str(), nullptr, 10));
}

std::string Describe(const DdFault &fault)
{
    return std::string("dd run #") + std::to_string(fault.nth) +
           (fault.kind == DdFault::Fail ? " fails" : " is cut short");
}

}  // namespace kest::test
