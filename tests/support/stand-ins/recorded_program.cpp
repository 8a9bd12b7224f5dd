#include "support/stand-ins/recorded_program.h"

#include "support/appliance/appliance.h"

namespace kest::test {

void RecordCallsOf(const std::string &path)
{
    std::string real = "/.sandbox/real" + path;
    if (!Exists(real)) {  // else `path` may be this stand-in already
        WriteFile(real, ReadFile(path), 0755);
    }
    InstallStandIn(path, "exec " + real + " \"$@\"\n");
}

}  // namespace kest::test
