// kest-storage: the md and LVM tools' stand-in (standin_storage.h).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_storage_forms.h"

int main(int argc, char **argv)
{
    if (!kest::test::InSandbox()) {
        fprintf(stderr, "%s: a stand-in of the appliance sandbox only\n", argv[0]);
        return 126;
    }
    std::vector<std::string> call(argv, argv + argc);
    kest::test::RecordStandInCall(call);
    return kest::test::standin::Run(kest::base::PathName(argv[0]),
                                    std::vector<std::string>(argv + 1, argv + argc));
}
