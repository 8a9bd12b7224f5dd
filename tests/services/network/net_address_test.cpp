// IPv4 address and netmask texts.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kest_net_dns.h"
#include "qlib_err.h"

namespace {

// The count alone does not show failure, hence the separate error flag: "1.2.3." gives 3 without
// an error, while "1.2.3" gives 2 with one. A number among the first three counts only once its
// dot is seen, and the fourth only at the end of the text.
struct Split {
    const char *text;
    int count;
    std::vector<int> parts;
    bool error;
};

}  // namespace

TEST(NetAddress, DottedTextSplitsIntoNumbersInTheBaseTheirPrefixNames)
{
    const Split cases[] = {
        {"192.168.1.1", 4, {192, 168, 1, 1}, false},
        {"010.0x10.0.1", 4, {8, 16, 0, 1}, false},
        {"1.2.3.", 3, {1, 2, 3}, false},
        {"1.2.3", 2, {1, 2}, true},
        {"1..2.3", 0, {}, true},
        {"1.2..3", 1, {1}, true},
        {"a.b.c.d", 0, {}, true},
        {"1.2.3.4x", 3, {1, 2, 3}, true},
        {"1.2.3.4.5", 3, {1, 2, 3}, true},
        // Cut at 31 characters: the fourth number ends the copy.
        {"1.2.3.4444444444444444444444444", 4, {1, 2, 3, 2147483647}, false},
    };
    for (const Split &c : cases) {
        SCOPED_TRACE(c.text);
        QLIBCErrSetCode(0);
        // The filler -7 occurs in no expected result, so a part that is counted but never written
        // fails the comparison.
        int parts[4] = {-7, -7, -7, -7};
        ASSERT_EQ(QLIBNetSepIP(c.text, parts), c.count);
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(parts[i], c.parts[i]) << "part " << i;
        }
        EXPECT_EQ(QLIBCErrGet(), c.error ? QLIB_ERR_BAD_IP_ADDRESS : 0);
    }
}

TEST(NetAddress, OnlyUsableHostAddressesPass)
{
    // The first number must lie in 1 to 223 and not be 127, and each number in 0 to 255. Four
    // parts are required, so "1.2.3." fails here although it splits without an error. The value
    // 4294967297 is 2^32 + 1 and would wrap to 1.
    const struct {
        const char *text;
        int usable;
    } cases[] = {
        {"192.168.1.1", 1},
        {"1.0.0.0", 1},
        {"223.255.255.255", 1},
        {"0x7f.0.0.2", 0},
        {"127.0.0.1", 0},
        {"0.1.2.3", 0},
        {"224.0.0.1", 0},
        {"1.2.3.256", 0},
        {"1.2.3", 0},
        {"1.2.3.", 0},
        {"-1.2.3.4", 0},
        {"1.-2.3.4", 0},
        // A number past the int range must not wrap into one.
        {"4294967297.0.0.1", 0},
        {"1.4294967298.0.1", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBNetIsIPAddr(c.text), c.usable);
        EXPECT_EQ(QLIBCErrGet(), c.usable ? 0 : QLIB_ERR_BAD_IP_ADDRESS);
    }
}

TEST(NetAddress, NetmasksGiveTheirPrefixAndCanonicalText)
{
    const struct {
        const char *text;
        int prefix;  // 0: no mask
        const char *canonical;
    } cases[] = {
        {"255.255.255.0", 24, "255.255.255.0"},
        {"255.255.0x0.0", 16, "255.255.0.0"},
        {"0377.255.255.252", 30, "255.255.255.252"},
        {"255.255.255.255", 32, "255.255.255.255"},
        {"128.0.0.0", 1, "128.0.0.0"},
        {"255.0.255.0", 0, nullptr},
        {"0.0.0.0", 0, nullptr},
        {"255.255.255.1", 0, nullptr},
        {"256.0.0.0", 0, nullptr},
        {"255.255.255.", 0, nullptr},
        {"-1.0.0.0", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBNetIsIPMask(&text[0]), c.prefix > 0 ? 1 : 0);
        EXPECT_STREQ(text.c_str(), c.prefix > 0 ? c.canonical : c.text);
        EXPECT_EQ(QLIBCErrGet(), c.prefix > 0 ? 0 : QLIB_ERR_BAD_IP_ADDRESS);

        int parts[4];
        // Only a full split fills the four parts; "255.255.255." stops at three and would leave
        // the last one uninitialized.
        if (QLIBNetSepIP(c.text, parts) == 4) {
            QLIBCErrSetCode(0);
            EXPECT_EQ(QLIBNetCalMask(parts), c.prefix);
            // An all-zero mask is refused with an error as text, but as numbers it is a prefix of
            // 0 without an error.
            bool allZero = std::string(c.text) == "0.0.0.0";
            EXPECT_EQ(QLIBCErrGet(), c.prefix > 0 || allZero ? 0 : QLIB_ERR_BAD_IP_ADDRESS);
        }
    }
}

TEST(NetAddress, FamilyOfAnAddressText)
{
    const struct {
        const char *text;
        int family;
    } cases[] = {
        {"10.0.0.1", AF_INET},
        {"fe80::1", AF_INET6},
        {"::ffff:10.0.0.1", AF_INET6},
        {"010.0.0.1", 0},
        {"10.0.0", 0},
        {"host.example", 0},
        {"", 0},
        {"10.0.0.1\nnameserver 1.1.1.1", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QLIBNetIPFamilyGet(c.text), c.family);
    }
    EXPECT_EQ(QLIBNetIPFamilyGet(nullptr), 0);
}
