// Optional libraries: a symbol looked up in a library built with the tests,
// the library opened on the first look-up and reused by the later ones.

#include <gtest/gtest.h>

#include "kest_space_lib.h"
#include "qlib_err.h"

namespace {

using Known = int (*)(void);

TEST(SpaceLib, TheFirstLookUpOpensTheLibraryAndTheLaterOnesReuseIt)
{
    void *handle = nullptr;
    auto known = reinterpret_cast<Known>(
        KESTSpaceLibSymbolGet(&handle, KEST_SPACE_LIB_STUB, "KestSpaceLibKnown"));
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known(), 4125);
    ASSERT_NE(handle, nullptr);

    // With the handle set the path is not needed.
    void *kept = handle;
    EXPECT_EQ(KESTSpaceLibSymbolGet(&handle, nullptr, "KestSpaceLibKnown"),
              reinterpret_cast<void *>(known));
    EXPECT_EQ(handle, kept);

    // A missing symbol leaves the handle as it was.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpaceLibSymbolGet(&handle, KEST_SPACE_LIB_STUB, "KestSpaceLibAbsent"), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GENERAL);
    EXPECT_EQ(handle, kept);
    KESTSpaceLibClose(handle);
    KESTSpaceLibClose(nullptr);
}

TEST(SpaceLib, AMissingLibraryOrSymbolFailsWithTheHandleStillEmpty)
{
    struct Case {
        const char *what;
        const char *library;
        const char *symbol;
        int code;
    } cases[] = {
        {"no library", "/nonexistent/libkestnothing.so", "KestSpaceLibKnown", QLIB_ERR_OPEN_FAILED},
        {"no symbol", KEST_SPACE_LIB_STUB, "KestSpaceLibAbsent", QLIB_ERR_GENERAL},
        {"no path", nullptr, "KestSpaceLibKnown", QLIB_ERR_BAD_PARAMETER},
        {"no symbol name", KEST_SPACE_LIB_STUB, nullptr, QLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        void *handle = nullptr;
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSpaceLibSymbolGet(&handle, c.library, c.symbol), nullptr) << c.what;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
    }
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpaceLibSymbolGet(nullptr, KEST_SPACE_LIB_STUB, "KestSpaceLibKnown"), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
