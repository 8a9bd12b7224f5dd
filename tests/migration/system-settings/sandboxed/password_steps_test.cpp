// The steps that re-encode stored passwords, cut short by a power cut at any
// write and then walked again in full: every password ends in its current
// form, encoded once.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "migration/sandboxed/migration_case.h"
#include "support/harness/step_cut.h"
#include "migration_steps.h"
#include "plat_sync_sim.h"
#include "qlib_file.h"
#include "qlib_scramble.h"
#include "support/appliance/appliance.h"

using kest::test::Exists;
using kest::test::FillValues;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

constexpr const char *kDdnsConf = "/etc/ddns.conf";
constexpr const char *kSmsConf = "/usr/kest/etc/kestsms.conf";

std::string SectionValue(const char *path, const char *section, const char *key)
{
    char value[512] = "";
    return QLIBCFileGetSectionValue(path, section, key, value, sizeof value) < 0 ? "(absent)"
                                                                                 : value;
}

// A password whose scrambled bytes end in 0: its current form is also the
// first form of the password one character shorter.
std::string EndsInScrambledZero()
{
    for (std::string prefix = "sms"; prefix.size() < 12; prefix += 'x') {
        for (int c = '!'; c <= '~'; ++c) {
            const std::string plain = prefix + static_cast<char>(c);
            std::vector<unsigned char> out(plain.size());
            size_t size = out.size();
            if (c != '"' && c != '\\' &&
                KESTBufCrypt(plain.data(), plain.size(), out.data(), &size) == 0 &&
                out.back() == 0) {
                return plain;
            }
        }
    }
    return "";
}

struct Case {
    const char *name;
    int (*step)(void);
    const char *path;
    std::string before;
    std::vector<std::pair<std::string, std::string>> expected;  // section, password as stored
    std::string (*read)(const char *path, const std::string &section);
};

std::string DdnsPassword(const char *path, const std::string &section)
{
    return SectionValue(path, section.c_str(), "passwd");
}

std::string SmsPassword(const char *path, const std::string &section)
{
    std::string value = SectionValue(path, section.c_str(), "passwd");
    return value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

}  // namespace

TEST(PasswordSteps, AWalkCutShortAtAnyWriteThenAFullOneEncodesEachPasswordOnce)
{
    const std::string sms = EndsInScrambledZero();
    ASSERT_FALSE(sms.empty());
    const Case cases[] = {
        {"ddns",
         UpdateDDNSPasswdCrypt,
         kDdnsConf,
         "[First]\n\tpasswd=the-first-password-of-thirty\n[Second]\n\tusername=me\n"
         "\tpasswd=the second password of thirty\n[Third]\n\tpasswd=the-third-password-of-thirty\n",
         {{"First", FillValues("{{crypt:the-first-password-of-thirty}}")},
          {"Second", FillValues("{{crypt:the second password of thirty}}")},
          {"Third", FillValues("{{crypt:the-third-password-of-thirty}}")}},
         DdnsPassword},
        {"sms",
         UpdateSmsPassReCrypt,
         kSmsConf,
         FillValues("[kestsms]\npasswd=\"{{crypt-first:" + sms + "}}\"\n"),
         {{"kestsms", FillValues("{{crypt:" + sms + "}}")}},
         SmsPassword},
    };
    // The settings that take the marks are the largest file written, so
    // that the walk can also die between a password's write and its mark.
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"padding", std::string(400, 'p')}};
    // Each password grows by at least 10 bytes when encrypted: a step of 8
    // stops the walk after each write.
    for (const Case &c : cases) {
        for (rlim_t limit = 0; limit <= 464; limit += 8) {
            SCOPED_TRACE(std::string(c.name) + ", writes up to " + std::to_string(limit) +
                         " bytes");
            kest::test::WriteSettings("/etc/kestinfo.conf", settings);
            WriteFile(c.path, c.before);
            kest::test::RunStepCutAt(c.step, limit);
            EXPECT_EQ(c.step(), 0);
            for (const auto &password : c.expected) {
                EXPECT_EQ(c.read(c.path, password.first), password.second) << password.first;
            }
            EXPECT_EQ(c.step(), 0) << "a walk after the full one changes nothing";
            for (const auto &password : c.expected) {
                EXPECT_EQ(c.read(c.path, password.first), password.second) << password.first;
            }
            EXPECT_FALSE(Exists(std::string(c.path) + ".migrating"));
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(PasswordSteps, AReplacementCutShortAfterItsMarkIsFinishedByTheNextWalk)
{
    // The state between the mark and the move: the file as it was, its
    // encrypted copy staged beside it, and the mark set.
    const std::string plain = "[Provider]\n\tpasswd=secret\n";
    kest::test::WriteSettings("/etc/kestinfo.conf", {});
    WriteFile(kDdnsConf, plain);
    ASSERT_EQ(UpdateDDNSPasswdCrypt(), 0);
    const std::string encrypted = ReadFile(kDdnsConf);
    ASSERT_EQ(rename(kDdnsConf, "/etc/ddns.conf.migrating"), 0);
    WriteFile(kDdnsConf, plain);

    EXPECT_EQ(UpdateDDNSPasswdCrypt(), 0);
    EXPECT_EQ(ReadFile(kDdnsConf), encrypted);
    EXPECT_EQ(DdnsPassword(kDdnsConf, "Provider"), FillValues("{{crypt:secret}}"));
    EXPECT_FALSE(Exists("/etc/ddns.conf.migrating"));
}

TEST(PasswordSteps, AMarkThatIsNotYetDurableLeavesTheStagedCopyForTheNextWalk)
{
    // The settings take the mark, but their folder cannot be synced: the mark
    // is in place and a power cut may still take it back. The copy stays
    // staged, for the next walk to move (the mark held) or to drop (it did
    // not); dropped now, the password would never be encoded.
    const std::string sms = EndsInScrambledZero();
    ASSERT_FALSE(sms.empty());
    kest::test::WriteSettings("/etc/kestinfo.conf", {});
    // The password's file on a file system whose syncs still work.
    kest::test::MountVolume("/usr/kest/etc", 1u << 20);
    WriteFile(kSmsConf, FillValues("[kestsms]\npasswd=\"{{crypt-first:" + sms + "}}\"\n"));
    ASSERT_EQ(kest::syncsim::FailSyncs("/etc", EIO, kest::syncsim::SyncScope::kFolders), 0);
    EXPECT_EQ(UpdateSmsPassReCrypt(), -1);
    ASSERT_EQ(kest::syncsim::FailSyncs("/etc", 0), 0);

    EXPECT_EQ(UpdateSmsPassReCrypt(), 0);
    EXPECT_EQ(SmsPassword(kSmsConf, "kestsms"), FillValues("{{crypt:" + sms + "}}"));
    EXPECT_FALSE(Exists(std::string(kSmsConf) + ".migrating"));
}
