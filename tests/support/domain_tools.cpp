/*
 * Puts a domain fixture in place for the tools and reads back the files kept beside it.
 * InstallDomainTools saves the fixture as the state file and then copies one program to all the
 * tool paths. DomainToolInputs and JoinConfigurations only read, and return an empty list when
 * there is nothing to report.
 */
#include "domain_tools.h"

#include <unistd.h>

#include "appliance.h"
#include "domain_tools_state.h"

namespace kest::test {

namespace {

const char *const kToolPaths[] = {"/usr/kest/bin/net",          "/usr/kest/bin/wbinfo",
                                  "/usr/kest/bin/nmblookup",    "/usr/kest/bin/kestsyncdctime",
                                  "/usr/kest/bin/kestdctest",   "/usr/kest/sbin/kinit"};

}  // namespace

void InstallDomainTools(const DomainFixture &fixture)
{
    WriteFile(domaintools::kState, domaintools::Save(fixture));
    WriteFile(domaintools::kLock, "");
    std::string program = ReadFile(KEST_BIN_DIR "/kest-domain-tools");
    for (const char *path : kToolPaths) {
        WriteFile(path, program, 0755);
    }
}

void InstallStandInNmblookup(const std::vector<std::pair<std::string, std::string>> &table)
{
    DomainFixture fixture;
    fixture.netbiosNames = table;
    InstallDomainTools(fixture);
}

std::vector<ToolInput> DomainToolInputs()
{
    std::vector<ToolInput> inputs;
    for (const std::string &line : FileLines(domaintools::kInputs)) {
        std::vector<std::string> fields = domaintools::SplitTabs(line);
        // A line that does not split into exactly two fields is skipped.
        if (fields.size() == 2) {
            inputs.push_back({fields[0], domaintools::Unescape(fields[1])});
        }
    }
    return inputs;
}

std::vector<std::string> JoinConfigurations()
{
    std::vector<std::string> files;
    // The first missing number ends the list: with 1, 2 and 4 present, two files are returned.
    for (int n = 1; Exists(domaintools::kJoinPrefix + std::to_string(n)); ++n) {
        files.push_back(ReadFile(domaintools::kJoinPrefix + std::to_string(n)));
    }
    return files;
}

}  // namespace kest::test
