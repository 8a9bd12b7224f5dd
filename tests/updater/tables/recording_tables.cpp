// Migration tables of recording steps for a test build of the updater: each
// step appends its name to /tmp/migration.steps and fails when its name is a
// line of /tmp/migration.fail.

#include <cstdio>
#include <fstream>
#include <string>

#include "migration_tables.h"

namespace {

template <const char *Name>
int Step()
{
    if (FILE *steps = fopen("/tmp/migration.steps", "a")) {
        fprintf(steps, "%s\n", Name);
        fclose(steps);
    }
    std::ifstream failing("/tmp/migration.fail");
    for (std::string line; std::getline(failing, line);) {
        if (line == Name) {
            return -1;
        }
    }
    return 0;
}

constexpr char kA[] = "t1-a", kB[] = "t1-b", kC[] = "t1-c", kD[] = "t1-d", kE[] = "t1-e",
               kF[] = "t1-f", kG[] = "t1-g";
constexpr char kP[] = "t2-a", kQ[] = "t2-b", kR[] = "t2-c", kS[] = "t2-d";

}  // namespace

// Builds out of order, as the real table has them.
const CONFIG_UPDATE_ENTRY gMigrationTable1[] = {
    {0, Step<kA>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, Step<kB>, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {3199, Step<kC>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3202, Step<kD>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3134, Step<kE>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {3738, Step<kF>, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {3736, Step<kG>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, nullptr, CONFIG_UPDATE_ALL},
};

const CONFIG_UPDATE_ENTRY gMigrationTable2[] = {
    {0, Step<kP>, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},
    {0, Step<kQ>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, Step<kR>, CONFIG_UPDATE_BEFORE_NETWORK_START},
    {0, Step<kS>, CONFIG_UPDATE_BEFORE_SERVICE_START},
    {0, nullptr, CONFIG_UPDATE_ALL},
};
