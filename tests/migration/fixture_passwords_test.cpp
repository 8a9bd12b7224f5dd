// The fixture cases event-pass-zero-byte and sms-pass-zero-byte stand for a
// password whose scrambled bytes hold 0s, its last byte among them; they
// mean something only while theirs does.

#include <gtest/gtest.h>

#include "qlib_scramble.h"

TEST(MigrationFixtures, TheZeroBytePasswordScramblesToZeroBytes)
{
    unsigned char scrambled[4] = {1, 1, 1, 1};
    size_t size = sizeof scrambled;
    ASSERT_EQ(KESTBufCrypt("Hop/", 4, scrambled, &size), 0);
    EXPECT_EQ(scrambled[0], 0) << "pick another password for those cases";
    EXPECT_EQ(scrambled[3], 0) << "pick another password for those cases";
}
