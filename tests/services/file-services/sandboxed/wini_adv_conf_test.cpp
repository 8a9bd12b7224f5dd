// The advanced Samba options of smbinfo.conf: reading them into the record,
// writing the basic, the advanced or all of them, and the interfaces that
// NetBIOS registers on, filtered against the real ones that are up.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "support/appliance/appliance.h"
#include "support/devices/net_devices.h"
#include "wini_adv_conf.h"

namespace {

using kest::test::ReadFile;
using kest::test::WriteFile;

// Exercises reading, writing and filtering of the advanced Samba options through the one
// configuration file named here. The tests write its [global] section, call the library and then
// check either the record read back or the raw text of the file. Writing merges into what is
// there: the chosen group of keys is replaced, other keys survive, and a file must already exist.
// The interface tests also create network devices, because names are kept or dropped by the state
// of the real links.
const std::string kFile = WINI_SMBINFO_CONF;

std::string Global(const std::string &pairs)
{
    return "[global]\n" + pairs;
}

// Fills the record with 0x5a bytes before the call, so a field that the call leaves alone shows up
// as a wrong value and doesn't pass for zero.
WINI_ADV_CONF Read()
{
    WINI_ADV_CONF conf;
    memset(&conf, 0x5a, sizeof conf);
    EXPECT_EQ(WINIGetAdvConf(&conf), 0);
    return conf;
}

TEST(AdvConf, FlagsAreExactlyYes)
{
    // Flags are compared with lower-case "yes" exactly, so "Yes" and "YES" both read as 0. The
    // dirSort flag has no yes/no key: it follows from "vfs objects" being "dirsort".
    WriteFile(
        kFile,
        Global("    follow symlinks=yes\n    wide links=Yes\n    msdfs root=YES\n"
               "    log level=3\n    enable veto files=yes\n    veto files=/.DS_Store/Thumbs.db/\n"
               "    server signing=yes\n    vfs objects=dirsort\n    enable nt4 enum=no\n"
               "    reset on zero vc=yes\n    advanced_domain_option=yes\n"
               "    winbind expand groups=7\n    register nic=eth0,eth1\n"));
    WINI_ADV_CONF conf = Read();
    EXPECT_EQ(conf.followSymlinks, 1);
    EXPECT_EQ(conf.wideLinks, 0) << "Yes is not yes";
    EXPECT_EQ(conf.msdfsRoot, 0);
    EXPECT_EQ(conf.logLevel, 3);
    EXPECT_EQ(conf.enableVetoFiles, 1);
    EXPECT_STREQ(conf.szVetoFiles, "/.DS_Store/Thumbs.db/");
    EXPECT_EQ(conf.serverSigning, 1);
    EXPECT_EQ(conf.dirSort, 1);
    EXPECT_EQ(conf.enableNt4Enum, 0);
    EXPECT_EQ(conf.resetOnZeroVc, 1);
    EXPECT_EQ(conf.advancedDomainOption, 1);
    EXPECT_EQ(conf.winbindExpandGroups, 7);
    EXPECT_STREQ(conf.szRegisterNic, "eth0,eth1");
}

TEST(AdvConf, ExpandGroupsOutsideOneToNinetyNineReadsOne)
{
    // A value out of range is replaced by 1 and not moved to the nearest limit, so 100 gives 1 and
    // not 99. Text and numbers too large for the field end the same way.
    const struct {
        const char *value;
        int groups;
    } cases[] = {{"1", 1},  {"99", 99}, {"100", 1},        {"0", 1},
                 {"-5", 1}, {"x", 1},   {"99999999999", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        WriteFile(kFile, Global(std::string("winbind expand groups=") + c.value + "\n"));
        EXPECT_EQ(Read().winbindExpandGroups, c.groups);
    }
    WriteFile(kFile, Global("log level=9\n"));
    EXPECT_EQ(Read().winbindExpandGroups, 1) << "absent";
}

TEST(AdvConf, AnUnreadableFileGivesTheClearedRecord)
{
    // Compared byte by byte below, so the call has to clear the whole record, padding included,
    // and not just set the fields one at a time.
    WINI_ADV_CONF cleared;
    memset(&cleared, 0, sizeof cleared);
    // Reading still returns 0 in these four cases. Even a [global] section with no pairs gives the
    // cleared record, so the expand-groups value is 0 there, while a section holding some other
    // pair gives 1.
    for (const char *content :
         {static_cast<const char *>(nullptr), "", "[other]\nlog level=3\n", "[global]\n"}) {
        SCOPED_TRACE(content != nullptr ? content : "(no file)");
        if (content != nullptr) {
            WriteFile(kFile, content);
        } else {
            unlink(kFile.c_str());
        }
        WINI_ADV_CONF conf = Read();
        EXPECT_EQ(memcmp(&conf, &cleared, sizeof conf), 0);
    }
    EXPECT_EQ(WINIGetAdvConf(nullptr), -1);
}

// Sets values in both the basic and the advanced group that differ from the file contents used
// below, so it shows which group a write has touched. The interface list stays empty.
WINI_ADV_CONF Chosen()
{
    WINI_ADV_CONF conf;
    memset(&conf, 0, sizeof conf);
    conf.followSymlinks = 1;
    conf.wideLinks = 1;
    conf.logLevel = 2;
    conf.dirSort = 1;
    snprintf(conf.szVetoFiles, sizeof conf.szVetoFiles, "/*.tmp/");
    conf.enableNt4Enum = 1;
    conf.serverSigning = 0;
    conf.advancedDomainOption = 1;
    conf.winbindExpandGroups = 4;
    return conf;
}

TEST(AdvConf, EachModeWritesItsOwnKeysAndKeepsTheRest)
{
    // Holds one basic key, one advanced key and one key the library doesn't know; the last must
    // survive every mode.
    const std::string before =
        Global("    follow symlinks=no\n    enable nt4 enum=no\n    keep me=1\n");
    const struct {
        int mode;
        std::string keys;  // the pairs, in the order the hash keeps them
    } cases[] = {
        {WINI_ADV_CONF_BASIC, "follow symlinks=yes|enable nt4 enum=no|keep me=1"},
        {WINI_ADV_CONF_ADVANCED, "follow symlinks=no|enable nt4 enum=yes|keep me=1"},
        {WINI_ADV_CONF_ALL, "follow symlinks=yes|enable nt4 enum=yes|keep me=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        WriteFile(kFile, before);
        ASSERT_EQ(WINISetAdvConf(Chosen(), c.mode), 0);
        std::string written = ReadFile(kFile);
        ASSERT_NE(written.find("[global]\n"), std::string::npos);
        // The first and the last match being the same means that the section was rewritten in
        // place and not added a second time.
        EXPECT_EQ(written.find("[global]"), written.rfind("[global]")) << "one section";
        std::string keys;
        // The loop fixes the order of the joined text, so it checks the values and not where the
        // keys stand in the file. The search includes the four-space indent, which at + 4 then
        // skips: "    keep me=1" gives "keep me=1".
        for (const char *key : {"follow symlinks", "enable nt4 enum", "keep me"}) {
            size_t at = written.find(std::string("    ") + key + "=");
            ASSERT_NE(at, std::string::npos) << key;
            size_t end = written.find('\n', at);
            keys += (keys.empty() ? "" : "|") + written.substr(at + 4, end - at - 4);
        }
        EXPECT_EQ(keys, c.keys);
        // The modes are bits, and WINI_ADV_CONF_ALL has both set, so one test per bit covers the
        // three cases.
        bool hasBasic = c.mode & WINI_ADV_CONF_BASIC;
        bool hasAdvanced = c.mode & WINI_ADV_CONF_ADVANCED;
        EXPECT_EQ(written.find("    veto files=/*.tmp/\n") != std::string::npos, hasBasic);
        EXPECT_EQ(written.find("    winbind expand groups=4\n") != std::string::npos, hasAdvanced);
        EXPECT_EQ(written.find("    advanced_domain_option=yes\n") != std::string::npos,
                  hasAdvanced);
        WINI_ADV_CONF back = Read();
        EXPECT_EQ(back.dirSort, hasBasic ? 1 : 0);
        EXPECT_EQ(back.enableNt4Enum, hasAdvanced ? 1 : 0);
    }
    // A mode without either known bit is refused: 0 has none and 4 is outside both.
    EXPECT_EQ(WINISetAdvConf(Chosen(), 0), -1);
    EXPECT_EQ(WINISetAdvConf(Chosen(), 4), -1);
    // The writer works through a temporary beside the file, which must be gone when it is done.
    EXPECT_FALSE(kest::test::Exists(kFile + ".tmp"));
}

TEST(AdvConf, AStaleTemporaryNeverBecomesTheFile)
{
    WriteFile(kFile, Global("    keep me=1\n"));
    // Stands for a temporary left by an interrupted write. Its contents must be discarded, and the
    // new file built from the real one.
    WriteFile(kFile + ".tmp", Global("    stale=1\n"));
    ASSERT_EQ(WINISetAdvConf(Chosen(), WINI_ADV_CONF_BASIC), 0);
    std::string written = ReadFile(kFile);
    EXPECT_EQ(written.find("stale"), std::string::npos);
    EXPECT_NE(written.find("    keep me=1\n"), std::string::npos);
    EXPECT_NE(written.find("    follow symlinks=yes\n"), std::string::npos);
    // Writing starts from the current contents, so without a file it fails and doesn't create one.
    unlink(kFile.c_str());
    EXPECT_EQ(WINISetAdvConf(Chosen(), WINI_ADV_CONF_BASIC), -1) << "no file to read";
}

TEST(AdvConf, RegisterNicKeepsTheInterfacesThatAreUp)
{
    kest::test::AddVeth("eth0", "peer-eth0", "10.3.0.2/24");
    kest::test::AddVeth("eth1", "peer-eth1", "10.3.1.2/24");
    // eth1 exists but is down and wlan9 doesn't exist at all, so both reasons for dropping a name
    // are covered.
    kest::test::SetLinkUp("eth1", false);
    // Empty items between commas are dropped too, so ",eth0," is written as "eth0".
    const struct {
        const char *given;
        const char *written;
    } cases[] = {
        {"eth0,wlan9", "eth0"}, {"wlan9,eth1", ""}, {"eth0", "eth0"}, {"", ""}, {",eth0,", "eth0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        // The old value makes the empty results meaningful: when no interface is left, the key
        // must be written with an empty value and not keep "old".
        WriteFile(kFile, Global("    register nic=old\n"));
        WINI_ADV_CONF conf = Chosen();
        snprintf(conf.szRegisterNic, sizeof conf.szRegisterNic, "%s", c.given);
        ASSERT_EQ(WINISetAdvConf(conf, WINI_ADV_CONF_ADVANCED), 0);
        EXPECT_NE(ReadFile(kFile).find(std::string("    register nic=") + c.written + "\n"),
                  std::string::npos)
            << ReadFile(kFile);
        EXPECT_STREQ(Read().szRegisterNic, c.written);
    }

    PQLIBSZLIST names = QLIBCSzListAlloc(512);
    for (const char *name : {"wlan9", "eth0", "eth1"}) {
        QLIBCSzListPush(&names, name);
    }
    // The list is filtered in place and the result is the number of names left: of the three, eth0
    // alone is up.
    EXPECT_EQ(WINICheckNic(&names), 1);
    EXPECT_STREQ(QLIBCSzListItem(names, 0), "eth0");
    QLIBCSzListFree(names);
    EXPECT_EQ(WINICheckNic(nullptr), -1);
}

// No trimming is done, so "yes " with a trailing space doesn't match. A missing key and a null
// hash both read as 0, so callers can't tell them from a plain no.
TEST(AdvConf, YesMeansTheExpectedTextExactly)
{
    PQLIBSZHASH hash = QLIBCSzHashAlloc(512);
    QLIBCSzHashSetValue(&hash, "a", "yes");
    QLIBCSzHashSetValue(&hash, "b", "yes ");
    EXPECT_EQ(WINIAdvConfYesGet(hash, "a", "yes"), 1);
    EXPECT_EQ(WINIAdvConfYesGet(hash, "b", "yes"), 0);
    EXPECT_EQ(WINIAdvConfYesGet(hash, "c", "yes"), 0);
    EXPECT_EQ(WINIAdvConfYesGet(nullptr, "a", "yes"), 0);
    QLIBCSzHashFree(hash);
}

}  // namespace
