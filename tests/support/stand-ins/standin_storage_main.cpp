// kest-storage: the md and LVM tools' stand-in (standin_storage.h).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_storage_forms.h"

// Hands the call's words to Run under the program name taken from argv[0], so one binary can
// answer for several tools.
int main(int argc, char **argv)
{
    kest::test::StartStandIn(argc, argv);
    return kest::test::standin::Run(kest::base::PathName(argv[0]),
                                    std::vector<std::string>(argv + 1, argv + argc));
}
