/*
 * A test's description of a domain is saved to a state file, and one prebuilt program is copied to
 * each tool path to answer from it. The tools run as separate processes, so everything passes
 * through files: the state and lock go out, and the recorded inputs and kept configuration copies
 * come back through the reading functions.
 */
#include "support/stand-ins/domain_tools.h"

#include <dirent.h>
#include <iterator>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/stand-ins/domain_tools_state.h"

namespace kest::test {

namespace {

const char *const kToolPaths[] = {"/usr/kest/bin/net",        "/usr/kest/bin/wbinfo",
                                  "/usr/kest/bin/nmblookup",  "/usr/kest/bin/kestsyncdctime",
                                  "/usr/kest/bin/kestdctest", "/usr/kest/sbin/kinit"};

}  // namespace

void InstallDomainTools(const DomainFixture &fixture)
{
    // The failures' counts start again with the new rules.
    if (DIR *dir = opendir(domaintools::kDir)) {
        while (const dirent *entry = readdir(dir)) {
            // Counters are named by a rule's position, so a count.0 left from the old rules would
            // use up failures of the new first rule.
            if (std::string(entry->d_name).rfind("count.", 0) == 0) {
                unlink((std::string(domaintools::kDir) + "/" + entry->d_name).c_str());
            }
        }
        closedir(dir);
    }
    WriteFile(domaintools::kState, domaintools::Save(fixture));
    WriteFile(domaintools::kLock, "");
    // The same bytes go to every path; the program picks its role from the name it is called by.
    std::string program = ReadFile(KEST_BIN_DIR "/kest-domain-tools");
    for (const char *path : kToolPaths) {
        WriteFile(path, program, 0755);
    }
}

std::vector<std::string> DomainToolPaths()
{
    return std::vector<std::string>(std::begin(kToolPaths), std::end(kToolPaths));
}

void InstallStandInNmblookup(const std::vector<std::pair<std::string, std::string>> &table)
{
    // The other fields keep their defaults, and the other tools are installed along with
    // nmblookup.
    DomainFixture fixture;
    fixture.netbiosNames = table;
    InstallDomainTools(fixture);
}

std::vector<ToolInput> DomainToolInputs()
{
    std::vector<ToolInput> inputs;
    for (const std::string &line : FileLines(domaintools::kInputs)) {
        std::vector<std::string> fields = domaintools::SplitTabs(line);
        // A record is the command, a tab and the escaped input; a line of any other shape is
        // passed over.
        if (fields.size() == 2) {
            inputs.push_back({fields[0], domaintools::Unescape(fields[1])});
        }
    }
    return inputs;
}

namespace {

std::vector<std::string> KeptCopies(const std::string &prefix)
{
    std::vector<std::string> files;
    // Copies are numbered from 1 without gaps, so the first missing number ends the list.
    for (int n = 1; Exists(prefix + std::to_string(n)); ++n) {
        files.push_back(ReadFile(prefix + std::to_string(n)));
    }
    return files;
}

}  // namespace

std::vector<std::string> JoinConfigurations()
{
    return KeptCopies(domaintools::kJoinPrefix);
}

std::vector<std::string> Krb5Configurations()
{
    return KeptCopies(domaintools::kKrb5Prefix);
}

}  // namespace kest::test
