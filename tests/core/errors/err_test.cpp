/*
 * Exercises the error state, which holds a code with the file and line that set it, and the error
 * log file. Small helpers fail on purpose, and the tests read back what was recorded, what a later
 * success or reset does to it, and how a keeper restores it. Others cover the mapping from errno
 * to codes, the rules for the code table, and appending to or emptying a log.
 */
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "err_keeper.h"
#include "qlib_err.h"
#include "support/harness/scratch_dir.h"

namespace {

// A file that cannot be opened also gives an empty string, so a test that needs the file to exist
// has to check that separately.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

int FailingCall()
{
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}

int checkLine = 0;

int CheckedCall(const char *name)
{
    // Names the line directly below, where the check stands. Nothing may come between the two, or
    // the recorded line no longer matches.
    checkLine = __LINE__ + 1;
    QLIB_ARG_CHECK(nullptr != name, 0, -1);
    return 0;
}

// The fixture hides the harness class of the same name, hence the full qualification. scratch_
// must stay ahead of dir_, because members are initialized in order and dir_ reads its path.
class ScratchDir : public testing::Test {
protected:
    kest::test::ScratchDir scratch_{"kest-err-test"};
    const std::string dir_ = scratch_.Path();
};

}  // namespace

TEST(ErrorState, KeepsTheFailureAcrossLaterSuccess)
{
    ASSERT_EQ(FailingCall(), -1);
    EXPECT_EQ(CheckedCall("fine"), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    EXPECT_STREQ(QLIBCErrGetFile(), "err_test.cpp");
    EXPECT_GT(QLIBCErrGetLine(), 0);
}

TEST(ErrorState, RecordsFileAndLineOfTheCheck)
{
    QLIBCErrSet(0x0B00, "writer.cpp", 42);
    EXPECT_EQ(QLIBCErrGet(), 0x0B00);
    EXPECT_STREQ(QLIBCErrGetFile(), "writer.cpp");
    EXPECT_EQ(QLIBCErrGetLine(), 42);

    ASSERT_EQ(CheckedCall(nullptr), -1);
    int expectedLine = checkLine;
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_STREQ(QLIBCErrGetFile(), "err_test.cpp");
    EXPECT_EQ(QLIBCErrGetLine(), expectedLine);
}

TEST(ErrorState, SetCodeClearsThePlace)
{
    QLIBCErrSet(0x0900, "somewhere.cpp", 7);
    QLIBCErrSetCode(0x0D00);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCErrGetFile(), nullptr);
    EXPECT_EQ(QLIBCErrGetLine(), 0);
}

TEST(ErrorState, AKeeperPutsTheFailureBackWithItsFileAndLine)
{
    ASSERT_EQ(FailingCall(), -1);
    // Both rounds of the loop compare with this line, so the second also depends on the first
    // having restored the state.
    const int line = QLIBCErrGetLine();
    for (bool clears : {false, true}) {
        SCOPED_TRACE(clears ? "a clean-up that clears the state" : "one that fails in its turn");
        {
            // Takes the state when constructed and puts it back at the end of this inner block,
            // which is why the checks stand after the brace.
            kest::core::ErrKeeper keep;
            if (clears) {
                QLIBCErrSetCode(QLIB_ERR_NONE);
            } else {
                ASSERT_EQ(CheckedCall(nullptr), -1);
            }
        }
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
        EXPECT_STREQ(QLIBCErrGetFile(), "err_test.cpp");
        EXPECT_EQ(QLIBCErrGetLine(), line);
    }

    // The first of several failures, taken when it happens and set at the end.
    const kest::core::ErrState first = kest::core::ErrState::Now();
    ASSERT_EQ(CheckedCall(nullptr), -1);
    first.Set();
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_STREQ(QLIBCErrGetFile(), "err_test.cpp");
    EXPECT_EQ(QLIBCErrGetLine(), line);
}

TEST(ErrorState, ErrnoTranslation)
{
    // The device flag turns ENOENT from 0x0700 into 0x0600. EBADF and EXDEV come back as the
    // fallback passed in, 0x0A00.
    struct Case {
        int errnum;
        int device;
        int code;
    } cases[] = {
        {EACCES, 0, 0x0300},       {ENOENT, 0, 0x0700}, {ENOENT, 1, 0x0600}, {ENOMEM, 0, 0x0200},
        {EIO, 0, 0x6C00},          {EINTR, 0, 0xA700},  {ENOSPC, 0, 0x2900}, {EROFS, 0, 0x8400},
        {ENAMETOOLONG, 0, 0xC300}, {EDQUOT, 0, 0x2400}, {ENODEV, 1, 0x0600}, {EBADF, 0, 0x0A00},
        {EXDEV, 0, 0x0A00},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QLIBCErrFromErrno(c.errnum, c.device, 0x0A00), c.code)
            << "errno " << c.errnum << " device " << c.device;
    }
}

// A call that maps only some errno values takes the table's code for those
// and its own for every other, the table's other values included.
TEST(ErrorState, ErrnoTranslationOfTheValuesACallMaps)
{
    // ENOSPC, EACCES and EDQUOT have codes of their own in the test above, but are not in the list
    // passed here, so they give the fallback.
    const struct {
        int errnum;
        int code;
    } cases[] = {
        {EIO, 0x6C00},    {EINTR, 0xA700},  {ENOENT, 0x0700}, {ENOSPC, 0x0A00},
        {EACCES, 0x0A00}, {EDQUOT, 0x0A00}, {EBADF, 0x0A00},  {0, 0x0A00},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kest::core::ErrFromErrno(c.errnum, {EIO, EINTR, ENOENT}, 0x0A00), c.code)
            << "errno " << c.errnum;
    }
    // With an empty list even EIO gives the fallback.
    EXPECT_EQ(kest::core::ErrFromErrno(EIO, {}, 0x0A00), 0x0A00);
}

TEST(ErrorState, CodesAreSteppedAndNamed)
{
    EXPECT_STREQ(QLIBCErrMeaning(QLIB_ERR_DB_FORMAT), "database file format error");
    EXPECT_STREQ(QLIBCErrMeaning(0x0000), "no error");
    EXPECT_EQ(QLIBCErrMeaning(0x0E00), nullptr);
    // The X macro turns each entry of the code list into its value, so a newly added code is
    // checked without touching this test.
    static const int all[] = {
#define X(name, value, meaning) value,
#include "qlib_err_codes.h"
#undef X
    };
    for (int code : all) {
        // Codes go in steps of 0x100, so the low byte stays zero.
        EXPECT_EQ(code & 0xFF, 0) << std::hex << code;
        EXPECT_LE(code, 0xFFFF);
    }
}

TEST_F(ScratchDir, LogSetAppendsTheTextLiterally)
{
    std::string path = dir_ + "/history.log";
    // The percent signs would be conversions if the text were used as a format; they must reach
    // the file unchanged, with a newline added.
    ASSERT_EQ(QLIBCErrorLogSet(path.c_str(), "100% done %s %n"), 0);
    ASSERT_EQ(QLIBCErrorLogSet(path.c_str(), "second"), 0);
    EXPECT_EQ(Slurp(path), "100% done %s %n\nsecond\n");
}

TEST_F(ScratchDir, LogSetFailures)
{
    EXPECT_EQ(QLIBCErrorLogSet(nullptr, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCErrorLogSet((dir_ + "/missing/dir/log").c_str(), "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    // /dev/full can be opened but fails writes with ENOSPC, so this reaches the write error and
    // not the open error above.
    EXPECT_EQ(QLIBCErrorLogSet("/dev/full", "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0B00);
}

TEST_F(ScratchDir, LogClearEmptiesOrCreates)
{
    std::string path = dir_ + "/history.log";
    EXPECT_EQ(QLIBCErrorLogClear(path.c_str()), 0);
    // Proves that the file was created, which an empty Slurp alone would not.
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(Slurp(path), "");
    ASSERT_EQ(QLIBCErrorLogSet(path.c_str(), "old"), 0);
    EXPECT_EQ(QLIBCErrorLogClear(path.c_str()), 0);
    EXPECT_EQ(Slurp(path), "");
    // Clearing reports success even without a path or when the directory does not exist, unlike
    // QLIBCErrorLogSet.
    EXPECT_EQ(QLIBCErrorLogClear(nullptr), 0);
    EXPECT_EQ(QLIBCErrorLogClear((dir_ + "/missing/dir/log").c_str()), 0);
}
