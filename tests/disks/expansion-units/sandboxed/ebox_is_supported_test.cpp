// Whether the hardware has expansion units, as the BIOS device answers it.
// The answer is kept for the process, so every case runs in a fresh child.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "kest_bios.h"
#include "plat_bios_sim.h"
#include "qlib_err.h"
#include "disks/sandboxed/ebox_fixture.h"
#include "support/harness/child_run.h"

using kest::test::RunInChild;

namespace {

constexpr const char *kDevice = KEST_BIOS_DEVICE;

// One call of the test and what the device looks like before it.
struct Step {
    const char *device;  // "absent", "kind N", "open fails", "ioctl fails", "as before"
    int kind;
    int supported;
    unsigned ioctls;  // the device's count of support ioctls after the call
};

void Prepare(const Step &step)
{
    std::string device = step.device;
    if (device == "absent") {
        unlink(kDevice);
        return;
    }
    if (device == "as before") {
        return;
    }
    if (access(kDevice, F_OK) != 0) {
        kest::biossim::Create(kDevice);
    }
    kest::biossim::SetAnswer(kDevice, "ebox-support", step.kind);
    unsigned opens = kest::biossim::Calls(kDevice, "open");
    unsigned ioctls = kest::biossim::Calls(kDevice, "ebox-support");
    if (device == "open fails") {
        kest::biossim::SetFaults(kDevice, {{"open", opens + 1, EACCES}});
    } else if (device == "ioctl fails") {
        kest::biossim::SetFaults(kDevice, {{"ebox-support", ioctls + 1, EIO}});
    } else {
        kest::biossim::SetFaults(kDevice, {});
    }
}

// The results and ioctl counts of the steps, run in one fresh process.
std::string RunSteps(const std::vector<Step> &steps)
{
    return RunInChild([&] {
        std::string seen;
        for (const Step &step : steps) {
            Prepare(step);
            int supported = KESTEBoxIsSupported();
            seen += std::to_string(supported) + "/" +
                    std::to_string(kest::biossim::Calls(kDevice, "ebox-support")) + " ";
        }
        return seen;
    });
}

std::string Expected(const std::vector<Step> &steps)
{
    std::string expected;
    for (const Step &step : steps) {
        expected += std::to_string(step.supported) + "/" + std::to_string(step.ioctls) + " ";
    }
    return expected;
}

}  // namespace

TEST(EBoxSupport, OnlyAPositiveAnswerIsKept)
{
    KEST_SKIP_WHEN_SUPPORT_KEPT();
    const std::vector<std::vector<Step>> cases = {
        // No device: no units; the device that appears later is asked.
        {{"absent", 0, 0, 0}, {"kind 1", 1, 1, 1}, {"kind 0", 0, 1, 1}},
        // The kinds without units are asked again on every call.
        {{"kind 3", 3, 0, 1}, {"as before", 3, 0, 2}, {"kind 2", 2, 1, 3}, {"as before", 2, 1, 3}},
        {{"kind 0", 0, 0, 1}, {"kind 4", 4, 1, 2}, {"kind 3", 3, 1, 2}},
        // A refused open or a failing ioctl reads as no units, asked again.
        {{"open fails", 1, 0, 0}, {"kind 1", 1, 1, 1}},
        {{"ioctl fails", 1, 0, 1}, {"kind 1", 1, 1, 2}},
    };
    for (const auto &steps : cases) {
        kest::biossim::Create(kDevice);
        EXPECT_EQ(RunSteps(steps), Expected(steps)) << "first step: " << steps[0].device;
    }
}

TEST(EBoxSupport, OpeningAMissingDeviceLeavesTheErrorStateAlone)
{
    unlink(kDevice);
    QLIBCErrSet(QLIB_ERR_NOT_FOUND, "earlier.cpp", 7);
    errno = 0;
    EXPECT_EQ(KESTBiosOpen(), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_STREQ(QLIBCErrGetFile(), "earlier.cpp");
    EXPECT_EQ(QLIBCErrGetLine(), 7);
}

TEST(EBoxSupport, TheDeviceIsOpenedReadWrite)
{
    ASSERT_EQ(kest::biossim::Create(kDevice), 0);
    int fd = KESTBiosOpen();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    close(fd);
}
