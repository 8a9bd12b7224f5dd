#ifndef KEST_TESTS_ACCOUNT_FIXTURE_H
#define KEST_TESTS_ACCOUNT_FIXTURE_H

// The account files of a small appliance, in their real formats, with fixed
// modification times so that a test changes a source by giving it another
// time; and readers of the live databases as they are on disk.

#include <ctime>
#include <gtest/gtest.h>
#include <syslog.h>
#include <map>
#include <string>
#include <sys/types.h>

#include "core_clock.h"
#include "kest_group.h"
#include "kest_user.h"

namespace kest::test {

inline constexpr time_t kSourceTime = 1600000000;

// The source files and what each holds at the start of a test.
extern const std::map<std::string, std::string> kAccountFiles;

class AccountTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces a source file, giving it a new modification time.
    void Rewrite(const std::string &path, const std::string &content);
    // Gives a source a new modification time only.
    void Touch(const std::string &path);
    // Returns once a reading of the file would begin a tick of its file
    // system after its last change, as a lookup long after an edit does
    // (milliseconds on most file systems).
    static void WaitATickAfterChange(const std::string &path);

    // The inode of a live file: it changes when a rebuild makes a new set live.
    static ino_t Inode(const std::string &path);
    // An integer record of a live database file, or -1.
    static long long IntRecord(const std::string &path, const std::string &key);
    // A text value of a live database file, or "<absent>".
    static std::string TextRecord(const std::string &path, const std::string &key);

    // The plain form of a stored value.
    static std::string Scrambled(const std::string &plain);
    static std::string Le32(uint32_t value);

private:
    time_t nextTime_ = kSourceTime + 1000;
    // The clock and pause before the test, which may replace them.
    time_t (*realClock_)(time_t *) = kest::core::clockNow;
    void (*realPause_)(uint64_t) = kest::core::clockPause;
};

// A text with its NUL, as the databases store keys and values.
inline std::string Z(const std::string &text)
{
    return text + std::string(1, '\0');
}

// True when some record at the priority ends with the text.
bool LoggedEnding(int priority, const std::string &end);

}  // namespace kest::test

#endif
