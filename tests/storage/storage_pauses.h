#ifndef KEST_TEST_STORAGE_STORAGE_PAUSES_H
#define KEST_TEST_STORAGE_STORAGE_PAUSES_H

// The storage commands' pauses recorded instead of waited for.

#include <gtest/gtest.h>
#include <vector>

#include "kest_storage_ops.h"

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
        saved_ = gKestStorageOps;
        gKestStorageOps.sleep = [](unsigned seconds) -> unsigned {
            Pauses().push_back(seconds);
            return 0;
        };
    }
    void TearDown() override { gKestStorageOps = saved_; }

private:
    KEST_STORAGE_OPS saved_{};
};

}  // namespace kest::test

#endif
