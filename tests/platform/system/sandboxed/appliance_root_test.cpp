// The sandbox's root counts as an appliance's for as long as it carries the
// sandbox's marker.

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include "plat_appliance_root.h"

TEST(ApplianceRoot, IsTheSandboxWhileItIsMarked)
{
    EXPECT_EQ(PlatApplianceRoot(), 1);
    ASSERT_EQ(rename("/.kestsandbox", "/.kestsandbox.away"), 0);
    EXPECT_EQ(PlatApplianceRoot(), 0);
    ASSERT_EQ(rename("/.kestsandbox.away", "/.kestsandbox"), 0);
    EXPECT_EQ(PlatApplianceRoot(), 1);
}
