// The flash driver's buffer call: a kernel without it, and the simulation's
// answers beside a simulated flash.

#include <cerrno>
#include <gtest/gtest.h>

#include "plat_flash_buffer.h"
#include "plat_flash_sim.h"

TEST(FlashBuffer, AKernelWithoutTheCallAnswersEnosys)
{
    errno = 0;
    EXPECT_EQ(PlatFlashBuffer(1), -1);
    EXPECT_EQ(errno, ENOSYS);
}

TEST(FlashBuffer, KnobsMakeTheNthCallFailOrSucceed)
{
    ASSERT_EQ(kest::flashsim::SetFaults(
                  "/dev", {{"buffer-alloc", "-", 2, 0}, {"buffer-free", "-", 1, ENOMEM}}),
              0);
    struct Case {
        int allocate;
        int result;
        int error;
    } calls[] = {
        {1, -1, ENOSYS},  // no knob: as a kernel without the call
        {1, 0, 0},        // errno tells nothing after a success
        {0, -1, ENOMEM},
        {0, -1, ENOSYS},
    };
    for (const auto &call : calls) {
        errno = 0;
        EXPECT_EQ(PlatFlashBuffer(call.allocate), call.result);
        if (call.result != 0) {
            EXPECT_EQ(errno, call.error);
        }
    }
    std::vector<std::string> journal;
    for (const auto &op : kest::flashsim::Journal("/dev")) {
        journal.push_back(op.op + " " + op.device + " " + std::to_string(op.nth));
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"buffer-alloc - 1", "buffer-alloc - 2",
                                                 "buffer-free - 1", "buffer-free - 2"}));
}
