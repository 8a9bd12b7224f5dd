#ifndef KEST_TESTS_STORAGE_PAUSES_H
#define KEST_TESTS_STORAGE_PAUSES_H

// The storage commands' pauses recorded instead of waited for.

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "core_clock.h"

namespace kest::test {

inline std::vector<unsigned> &Pauses()
{
    static std::vector<unsigned> pauses;
    return pauses;
}

// A test whose pauses return at once and are recorded in Pauses().
class PausedStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pauses().clear();
        saved_ = kest::core::clockPause;
        // Recorded in seconds, as the commands pause.
        kest::core::clockPause = [](uint64_t microseconds) {
            Pauses().push_back(static_cast<unsigned>(microseconds / 1000000));
        };
    }
    void TearDown() override { kest::core::clockPause = saved_; }

private:
    void (*saved_)(uint64_t) = nullptr;
};

}  // namespace kest::test

#endif
