// On this machine, outside the sandbox, no code may take the appliance paths
// for its own.

#include <gtest/gtest.h>

#include "plat_appliance_root.h"

TEST(ApplianceRoot, ThisMachineIsNone)
{
    EXPECT_EQ(PlatApplianceRoot(), 0);
}
