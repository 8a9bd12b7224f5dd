#ifndef KEST_TESTS_EBOX_FIXTURE_H
#define KEST_TESTS_EBOX_FIXTURE_H

// An appliance with expansion-unit support: the BIOS device says so, the SCSI
// host tree starts empty and the pauses of the pulses and samples are
// recorded instead of slept.

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <unistd.h>

#include "core_clock.h"
#include "kest_bios.h"
#include "kest_ebox.h"
#include "plat_ebox_gpio_sim.h"
#include "qlib_err.h"
#include "support/harness/child_run.h"
#include "support/devices/scsi_host.h"

namespace kest::test {

// True when this process was already told that the hardware has expansion
// units: the answer is kept for the process's life, so a test of the other
// answer cannot run in it (only when the whole suite runs in one process).
inline bool SupportAlreadyKept()
{
    unlink(KEST_BIOS_DEVICE);
    bool kept = RunInChild([] { return std::to_string(KESTEBoxIsSupported()); }) == "1";
    BiosDeviceCreate(1);
    return kept;
}

#define KEST_SKIP_WHEN_SUPPORT_KEPT()                                                \
    do {                                                                             \
        if (kest::test::SupportAlreadyKept()) {                                      \
            GTEST_SKIP() << "an earlier test of this process found expansion units"; \
        }                                                                            \
    } while (0)

class EBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        BiosDeviceCreate(1);
        ScsiHostsClear();
        Pauses().clear();
        saved_ = kest::core::clockPause;
        kest::core::clockPause = [](uint64_t microseconds) {
            Pauses().push_back(static_cast<unsigned>(microseconds));
        };
        QLIBCErrSetCode(0);
    }
    void TearDown() override { kest::core::clockPause = saved_; }

    static std::vector<unsigned> &Pauses()
    {
        static std::vector<unsigned> pauses;
        return pauses;
    }

    // A chip handle of a host built as the fixture says.
    KEST_EBOX_HANDLE ChipHandle(unsigned host, const ChipInfo &info,
                                const gpiosim::Chip &chip = gpiosim::Chip())
    {
        std::string dir = ScsiHostAdd(host, ChipInfoLines(info), chip);
        KEST_EBOX_HANDLE handle;
        EXPECT_EQ(KESTEBoxHandleGet(dir.c_str(), &handle, host), 1);
        return handle;
    }

    // The first chip of a unit of a model, serving one disk.
    KEST_EBOX_HANDLE FirstChip(unsigned host, const std::string &deviceId,
                               const std::string &unique, const gpiosim::Chip &chip,
                               const std::string &errorHandle)
    {
        ChipInfo info;
        info.deviceId = deviceId;
        info.unique = unique;
        info.disks = "/dev/sdga";
        info.errorHandle = errorHandle;
        return ChipHandle(host, info, chip);
    }

    static std::vector<uint32_t> Trace(unsigned host) { return gpiosim::Trace(ScsiHostDir(host)); }

    static gpiosim::Chip ChipNow(unsigned host)
    {
        gpiosim::Chip chip;
        EXPECT_EQ(gpiosim::Load(ScsiHostDir(host), chip), 0);
        return chip;
    }

private:
    void (*saved_)(uint64_t) = nullptr;
};

}  // namespace kest::test

#endif
