#include "support/stand-ins/standin_dd.h"

#include <cstdlib>
#include <sstream>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kRuns = "/.sandbox/dd.runs";
constexpr const char *kFaults = "/.sandbox/dd.faults";

}  // namespace

void InstallDdStandIn()
{
    if (!Exists(kRealDd)) {
        WriteFile(kRealDd, ReadFile("/usr/bin/dd"), 0755);
    }
    SetDdFaults({});
    WriteFile("/usr/bin/dd", ReadFile(KEST_BIN_DIR "/kest-dd"), 0755);
}

void SetDdFaults(const std::vector<DdFault> &faults)
{
    std::string text;
    for (const DdFault &fault : faults) {
        text +=
            (fault.kind == DdFault::Fail ? "fail " : "short ") + std::to_string(fault.nth) + "\n";
    }
    WriteFile(kFaults, text);
    WriteFile(kRuns, "0\n");
}

unsigned DdRuns()
{
    return static_cast<unsigned>(strtoul(ReadFile(kRuns).c_str(), nullptr, 10));
}

std::string CountDdRun()
{
    unsigned run = DdRuns() + 1;
    // The count is stored before the knobs are searched, so a run made to fail counts too. With
    // "fail 2" and "short 3", the second run gets "fail" and the third "short".
    WriteFile(kRuns, std::to_string(run) + "\n");
    std::istringstream faults(ReadFile(kFaults));
    std::string kind;
    for (unsigned nth = 0; faults >> kind >> nth;) {
        if (nth == run) {
            return kind;
        }
    }
    return "";
}

std::string Describe(const DdFault &fault)
{
    return std::string("dd run #") + std::to_string(fault.nth) +
           (fault.kind == DdFault::Fail ? " fails" : " is cut short");
}

}  // namespace kest::test
