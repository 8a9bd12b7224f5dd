// NFS rules in /etc/exports and /etc/exports_map, checked against Debian's
// exportfs (unpacked into the build tree by scripts/setup).

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kest_bios.h"
#include "kest_extvol.h"
#include "kest_nfs.h"
#include "plat_bios_sim.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "program_run.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// Sets, reads, moves and removes NFS rules in a prepared file system and compares the files byte
// for byte. Most checks go both ways: rules built as a linked list are written by the library, the
// text is held against the expected line, exportfs is run over it, and the rules are read back as
// plain values. External disks are imitated by mounts and GUID tables, as their rules are also
// written to a second file under a key made from disk and partition. Failing calls are checked for
// what they leave in the files as well as for their result.
struct Rule {
    std::string host;
    int readWrite;
    int squash;
    int sync;
    bool operator==(const Rule &o) const
    {
        return host == o.host && readWrite == o.readWrite && squash == o.squash && sync == o.sync;
    }
};

// Used by gtest to print rules that differ; the digits are read-write, squash and sync, in that
// order.
std::ostream &operator<<(std::ostream &out, const Rule &r)
{
    return out << r.host << "(" << r.readWrite << r.squash << r.sync << ")";
}

// A basic list in one go, freed with the list.
struct List {
    explicit List(const std::string &path, const std::vector<Rule> &rules)
    {
        // Allocated zeroed with calloc because the library's own function frees the list; the
        // zeroes also end the chain after the last rule.
        head = static_cast<KEST_NFS_RULE_LIST *>(calloc(1, sizeof *head));
        snprintf(head->szPath, sizeof head->szPath, "%s", path.c_str());
        // Points at the link to fill next, first the head's and then the last rule's, so the rules
        // keep their order and an empty vector leaves the head without any.
        KEST_NFS_RULE **tail = &head->pRule;
        for (const Rule &r : rules) {
            auto *rule = static_cast<KEST_NFS_RULE *>(calloc(1, sizeof(KEST_NFS_RULE)));
            snprintf(rule->szHost, sizeof rule->szHost, "%s", r.host.c_str());
            rule->readWrite = r.readWrite;
            rule->squash = r.squash;
            rule->sync = r.sync;
            *tail = rule;
            tail = &rule->pNext;
        }
    }
    ~List() { KESTNFSRuleListFree(head); }
    KEST_NFS_RULE_LIST *head;
};

// The rules of a path as a basic list reads them back; empty when none.
std::vector<Rule> RulesOf(const char *file, const char *path)
{
    KEST_NFS_RULE_LIST *list = nullptr;
    // 1 means rules were found, 0 that the path has none, and a negative number a failure. The
    // expectation below keeps a failure from passing as an empty list.
    int found = KESTNFSPlainRuleGet(file, path, &list);
    EXPECT_GE(found, 0) << std::hex << QLIBCErrGet();
    std::vector<Rule> rules;
    for (const KEST_NFS_RULE *r = found == 1 ? list->pRule : nullptr; r != nullptr; r = r->pNext) {
        rules.push_back({r->szHost, r->readWrite, r->squash, r->sync});
    }
    KESTNFSRuleListFree(list);
    return rules;
}

// What exportfs makes of /etc/exports: its exit status, and every line it
// printed that is not the warning about the subtree check, which our lines
// leave to its default.
std::pair<int, std::string> Exportfs()
{
    kest::core::RunOptions options;
    options.out = kest::core::RunOptions::Out::kCapture;
    options.err = kest::core::RunOptions::Err::kWithOutput;
    std::string printed;
    // Reads /etc/exports anew and exports what is in it. Errors are captured together with the
    // output, since exportfs can complain about a line and still be judged by its status alone.
    int rc = kest::core::Run({KEST_EXPORTFS_PROGRAM, "-ra"}, options, &printed).ExitCode();
    std::string complaints;
    std::istringstream out(printed);
    for (std::string line; std::getline(out, line);) {
        // The warning about the default spans several lines, so each is matched by its own words.
        // A real complaint with the same words would be dropped too.
        if (line.find("subtree_check") == std::string::npos &&
            line.find("Assuming default") == std::string::npos &&
            line.find("NOTE: this default") == std::string::npos && !line.empty()) {
            complaints += line + "\n";
        }
    }
    return {rc, complaints};
}

class NfsRules : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 4u << 20);
        // exportfs keeps its state in this directory.
        kest::sandbox::MakeDirs("/var/lib/nfs");
        // exportfs complains about paths that do not exist. "share" and "Share" are both there for
        // the test of upper and lower case.
        for (const char *dir :
             {"/volume1/my share", "/volume1/share", "/volume1/other", "/volume1/Share"}) {
            kest::sandbox::MakeDirs(dir);
        }
        // USB disks on ports q to t, eSATA disks on u and v.
        kest::test::WriteSettings("/etc.defaults/kestinfo.conf",
                                  {{"usbportcfg", "0xf0000"}, {"esataportcfg", "0x300000"}});
    }

    // A partition the hot-plug handling mounted at the volume path (the
    // mount table names its device, "/dev/sdu2"), its disk's GUID in the
    // disk kind's table.
    static void MountExternal(const std::string &volume, const std::string &device,
                              const std::string &guid)
    {
        kest::test::MountVolume(volume, 1u << 20, device);
        // Cuts "/dev/" and the partition number off: in "/dev/sdu2" the first digit is at 8, so 3
        // letters remain, "sdu". Without a digit the count is huge and substr stops at the end of
        // the string, which gives "sdq" for "/dev/sdq".
        std::string disk = device.substr(5, device.find_first_of("0123456789") - 5);
        std::string table =
            volume.rfind("/volumeUSB", 0) == 0 ? KEST_USB_GUID_TAB : KEST_ESATA_GUID_TAB;
        // Added to what is there, so that several disks can be mounted in one test.
        std::string known = Exists(table) ? ReadFile(table) : "";
        WriteFile(table, known + disk + "=" + guid + "\n");
    }
};

// Has each squash setting once, and both values of read-write and sync. SQUASH_NONE and
// SQUASH_1025 are both written with anonuid=1025, so only no_root_squash or root_squash tells them
// apart when read back.
const std::vector<Rule> kEachSquash = {
    {"192.168.1.0/24", 1, KEST_NFS_SQUASH_NONE, 1},
    {"*.example.com", 0, KEST_NFS_SQUASH_1024, 0},
    {"10.0.0.7", 1, KEST_NFS_SQUASH_1025, 1},
};

}  // namespace

TEST_F(NfsRules, ASharePathIsWrittenAsExportfsReadsIt)
{
    ASSERT_FALSE(Exists("/etc/exports"));
    List list("/volume1/my share", kEachSquash);
    ASSERT_EQ(KESTNFSRuleSetAll(list.head->szPath, list.head), 0) << std::hex << QLIBCErrGet();
    // An entry begins with its newline instead of ending with one, so the file starts with an
    // empty line and has no newline at the end. The blank in the path is written as \040, since a
    // bare one would end the path.
    EXPECT_EQ(
        ReadFile("/etc/exports"),
        "\n/volume1/my\\040share"
        "\t192.168.1.0/24(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,anonuid=1025,anongid=100)"
        "\t*.example.com(ro,async,no_wdelay,root_squash,insecure_locks,sec=sys,anonuid=1024,anongid=100)"
        "\t10.0.0.7(rw,sync,no_wdelay,root_squash,insecure_locks,sec=sys,anonuid=1025,anongid=100)");
    struct stat st;
    ASSERT_EQ(stat("/etc/exports", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new exports file is readable by all";
    EXPECT_FALSE(Exists("/etc/exports_map")) << "an internal volume has no map entry";

    auto [rc, complaints] = Exportfs();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(complaints, "");
    // The way back: the same rules in the same order, with the path unescaped again.
    EXPECT_EQ(RulesOf(KEST_NFS_EXPORTS, "/volume1/my share"), kEachSquash);
}

TEST_F(NfsRules, WritingReplacesThePathIgnoringCaseReadingMatchesItExactly)
{
    WriteFile("/etc/exports",
              "# kept by hand\n"
              "/volume1/Share 10.0.0.1(rw,no_root_squash) 10.0.0.2(ro)\n"
              "/volume1/other\t*(rw,sync,crossmnt,fsid=7,no_acl,sec=krb5:sys)\n"
              "/volume1/SHARE 10.0.0.3\n");
    List list("/volume1/share", {{"10.0.0.9", 1, KEST_NFS_SQUASH_1024, 1}});
    EXPECT_EQ(RulesOf(KEST_NFS_EXPORTS, "/volume1/share"), std::vector<Rule>{});
    // The file gives neither sync nor an anonymous user here; the missing options read as sync and
    // SQUASH_1025.
    EXPECT_EQ(RulesOf(KEST_NFS_EXPORTS, "/volume1/Share"),
              (std::vector<Rule>{{"10.0.0.1", 1, KEST_NFS_SQUASH_NONE, 1},
                                 {"10.0.0.2", 0, KEST_NFS_SQUASH_1025, 1}}));

    // Replaces both "/volume1/Share" and "/volume1/SHARE", which differ from the path just in
    // case. The file is written anew from its entries, so the comment line is lost.
    ASSERT_EQ(KESTNFSRuleSet(KEST_NFS_EXPORTS, "/volume1/share", list.head), 0);
    // The other path keeps what our entries can say, written out in full.
    EXPECT_EQ(
        ReadFile("/etc/exports"),
        "\n/volume1/other\t*(rw,sync,no_wdelay,crossmnt,root_squash,no_acl,fsid=7,"
        "sec=krb5:sys,anonuid=65534,anongid=65534)"
        "\n/volume1/share\t10.0.0.9(rw,sync,no_wdelay,root_squash,insecure_locks,sec=sys,anonuid=1024,anongid=100)");
    auto [rc, complaints] = Exportfs();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(complaints, "");

    // Removal ignores case as well: this takes away "/volume1/other".
    ASSERT_EQ(KESTNFSRuleRemove(KEST_NFS_EXPORTS, "/volume1/OTHER"), 0);
    ASSERT_EQ(KESTNFSRuleRemove(KEST_NFS_EXPORTS, "/volume1/share"), 0);
    EXPECT_EQ(ReadFile("/etc/exports"), "") << "no path line is left without its rules";
    EXPECT_EQ(Exportfs().first, 0);
}

TEST_F(NfsRules, ExternalVolumesAreAlsoKeptByTheirPartition)
{
    // Two partitions of one disk and a disk without partitions, to cover the forms of the key.
    MountExternal("/volumeSATA1/satashare1-2", "/dev/sdu2", "6A4F-GUID");
    MountExternal("/volumeSATA1/satashare1-1", "/dev/sdu1", "6A4F-GUID");
    MountExternal("/volumeUSB1/usbshare", "/dev/sdq", "USB-GUID");
    for (const char *path :
         {"/volumeSATA1/satashare1-2/data", "/volumeSATA1/satashare1-1", "/volumeUSB1/usbshare"}) {
        List rules(path, {{"*", 1, KEST_NFS_SQUASH_NONE, 1}});
        ASSERT_EQ(KESTNFSRuleSetAll(path, rules.head), 0) << path;
    }
    const std::string entry =
        "\t*(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,anonuid=1025,anongid=100)";
    // The key is the GUID, a bar and the partition number, which is left out for partition 1 and
    // for a whole disk: sdu2 gives "6A4F-GUID|2", sdu1 "6A4F-GUID|". The folder "data" below the
    // volume is not part of it.
    EXPECT_EQ(ReadFile("/etc/exports_map"),
              "\n6A4F-GUID|2" + entry + "\n6A4F-GUID|" + entry + "\nUSB-GUID|" + entry);
    EXPECT_EQ(RulesOf(KEST_NFS_EXPORTS, "/volumeSATA1/satashare1-2/data").size(), 1u);
    KEST_NFS_RULE_LIST *keyed = nullptr;
    ASSERT_EQ(KESTNFSRuleGet(KEST_NFS_EXPORTS_MAP, "6A4F-GUID|2", &keyed), 1);
    // Lists from KESTNFSRuleGet hold extended rules and need this function; lists of basic rules
    // go to KESTNFSRuleListFree.
    KESTNFSExtRuleListFree(keyed);

    // With expansion units every volume has its map entry, keyed by the path
    // when it lies on no external disk.
    ASSERT_EQ(kest::biossim::Create(KEST_BIOS_DEVICE), 0);
    ASSERT_EQ(kest::biossim::SetAnswer(KEST_BIOS_DEVICE, "ebox-support", 1), 0);
    List internal("/volume1/my share", {{"*", 1, KEST_NFS_SQUASH_NONE, 1}});
    ASSERT_EQ(KESTNFSRuleSetAll(internal.head->szPath, internal.head), 0);
    EXPECT_NE(ReadFile("/etc/exports_map").find("\n/volume1/my\\040share\t*("), std::string::npos);

    // A failed lookup (the disk has left its GUID table) fails the map write
    // after /etc/exports was written.
    WriteFile(KEST_USB_GUID_TAB, "");
    std::string map = ReadFile("/etc/exports_map");
    // A null list removes the path's rules. The removal from /etc/exports has already been made
    // when the key cannot be found, so the call fails with the two files changed unequally, as the
    // next checks show.
    EXPECT_EQ(KESTNFSRuleSetAll("/volumeUSB1/usbshare", nullptr), -1);
    EXPECT_EQ(ReadFile("/etc/exports_map"), map);
    EXPECT_EQ(ReadFile("/etc/exports").find("/volumeUSB1/usbshare"), std::string::npos);
}

TEST_F(NfsRules, AClientThatIsNoSingleClientLeavesBothFilesAsTheyWere)
{
    MountExternal("/volumeUSB1/usbshare", "/dev/sdq2", "USB-GUID");
    // Gives both files an entry first, so that the comparison below would notice a lost rule as
    // well as an added one.
    List good("/volumeUSB1/usbshare", {{"10.0.0.1", 1, 0, 1}});
    ASSERT_EQ(KESTNFSRuleSetAll(good.head->szPath, good.head), 0);
    const std::string exports = ReadFile("/etc/exports");
    const std::string map = ReadFile("/etc/exports_map");
    // Written as they are, these would change the meaning of the line: a blank or tab starts
    // another client, a newline another path, a parenthesis opens or closes options, and a leading
    // dash gives defaults.
    for (const char *host : {"10.0.0.1(rw,no_root_squash) *", "a b", "*\n/volume1 *", "x\ty", "-rw",
                             "", "(rw)", "host)", "h\x7f"}) {
        SCOPED_TRACE(host);
        // The bad client comes second, so the list must be checked to its end before anything is
        // written.
        List hostile("/volumeUSB1/usbshare", {{"10.0.0.2", 1, 0, 1}, {host, 0, 1, 1}});
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTNFSRuleSetAll(hostile.head->szPath, hostile.head), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(ReadFile("/etc/exports"), exports);
        EXPECT_EQ(ReadFile("/etc/exports_map"), map);
    }
}

TEST_F(NfsRules, ExtendedRulesCarryPortsAndFlavours)
{
    List list("/volume1/my share", {{"10.1.0.0/16", 1, KEST_NFS_SQUASH_1025, 0}});
    KEST_NFS_RULE_LIST *ext = nullptr;
    // Makes a second list, which is freed apart from the basic one. The sys flavour is already set
    // in it, as basic rules are written with sec=sys.
    ASSERT_EQ(KESTNFSMapRuleToExtRule(list.head, &ext), 0);
    ASSERT_NE(ext->pExtRule, nullptr);
    EXPECT_EQ(ext->pExtRule->sys, 1);
    ext->pExtRule->insecure = 1;
    ext->pExtRule->krb5p = 1;
    ext->pExtRule->krb5 = 1;
    ASSERT_EQ(KESTNFSExtRuleSet(KEST_NFS_EXPORTS, "/volume1/my share", ext), 0);
    // Flavours are written in a fixed order, sys, krb5, krb5p, whatever the order in which they
    // were set above.
    EXPECT_EQ(
        ReadFile("/etc/exports"),
        "\n/volume1/my\\040share\t10.1.0.0/16(rw,async,no_wdelay,insecure,root_squash,insecure_locks,"
        "sec=sys:krb5:krb5p,anonuid=1025,anongid=100)");
    EXPECT_EQ(Exportfs(), (std::pair<int, std::string>{0, ""}));
    KEST_NFS_RULE_LIST *back = nullptr;
    ASSERT_EQ(KESTNFSRuleGet(KEST_NFS_EXPORTS, "/volume1/my share", &back), 1);
    const KEST_NFS_EXT_RULE &r = *back->pExtRule;
    EXPECT_EQ(std::vector<int>(
                  {r.readWrite, r.squash, r.sync, r.insecure, r.sys, r.krb5, r.krb5i, r.krb5p}),
              std::vector<int>({1, KEST_NFS_SQUASH_1025, 0, 1, 1, 1, 0, 1}));
    EXPECT_EQ(r.pNext, nullptr);
    KESTNFSExtRuleListFree(back);
    KESTNFSExtRuleListFree(ext);
}

TEST_F(NfsRules, AChangeOfPathMovesTheRulesIntoTheExportsFile)
{
    List list("/volume1/old", kEachSquash);
    ASSERT_EQ(KESTNFSRuleSetAll("/volume1/old", list.head), 0);
    // All three rules go over to the new path in their order, and the old path is left without
    // any.
    ASSERT_EQ(KESTNFSRuleChangePath(KEST_NFS_EXPORTS, "/volume1/old", "/volume1/new"), 0);
    EXPECT_EQ(RulesOf(KEST_NFS_EXPORTS, "/volume1/old"), std::vector<Rule>{});
    EXPECT_EQ(RulesOf(KEST_NFS_EXPORTS, "/volume1/new"), kEachSquash);
    EXPECT_EQ(KESTNFSRuleChangePath(KEST_NFS_EXPORTS, "/volume1/none", "/volume1/other"), 0)
        << "nothing to move";

    // Read from another file, written into /etc/exports all the same.
    WriteFile("/tmp/exports.saved", "/volume1/saved 10.9.9.9(rw)\n");
    // The first argument names just the file to read from. The saved file stays as it was, so here
    // the rules are copied rather than moved.
    ASSERT_EQ(KESTNFSRuleChangePath("/tmp/exports.saved", "/volume1/saved", "/volume1/restored"),
              0);
    EXPECT_EQ(RulesOf(KEST_NFS_EXPORTS, "/volume1/restored"),
              (std::vector<Rule>{{"10.9.9.9", 1, KEST_NFS_SQUASH_1025, 1}}));
    EXPECT_EQ(ReadFile("/tmp/exports.saved"), "/volume1/saved 10.9.9.9(rw)\n");

    // Both paths are checked: the first pair has a new path outside the volumes, the second an old
    // path that is not absolute.
    for (auto paths : {std::pair<const char *, const char *>{"/volume1/new", "/home/x"},
                       {"relative", "/volume1/x"}}) {
        EXPECT_EQ(KESTNFSRuleChangePath(KEST_NFS_EXPORTS, paths.first, paths.second), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
}

TEST_F(NfsRules, AnExportsFileThatDoesNotParseIsNeitherReadNorReplaced)
{
    // The first line is good and the second has an open quote. The whole file counts as
    // unreadable, so even the rules of "/volume1/a" are not given, and a write fails instead of
    // dropping the line it cannot read.
    const std::string broken = "/volume1/a *(rw)\n\"/volume1/open quote *(rw)\n";
    WriteFile("/etc/exports", broken);
    List list("/volume1/b", {{"*", 1, 0, 1}});
    EXPECT_EQ(KESTNFSRuleSetAll("/volume1/b", list.head), -1);
    EXPECT_EQ(ReadFile("/etc/exports"), broken);
    KEST_NFS_RULE_LIST *rules = nullptr;
    EXPECT_EQ(KESTNFSRuleGet(KEST_NFS_EXPORTS, "/volume1/a", &rules), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_READ_FAILED);

    // Reading and writing refuse the same pairs of file and target, so neither can be used to get
    // past the other's check.
    const struct {
        const char *file;
        const char *target;
    } refused[] = {
        {KEST_NFS_EXPORTS, "GUID|2"},  // keys belong to the map
        {"", "/volume1/a"},
        {nullptr, "/volume1/a"},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(KESTNFSRuleGet(r.file, r.target, &rules), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(KESTNFSExtRuleSet(r.file, r.target, nullptr), -1);
    }
    // Basic rules are not read from the map, though KESTNFSRuleGet takes such a key there.
    EXPECT_EQ(KESTNFSPlainRuleGet(KEST_NFS_EXPORTS_MAP, "GUID|2", &rules), -1);
    // The path has 9 + 600 = 609 characters and is refused for its length, even though a null list
    // would just remove rules.
    EXPECT_EQ(KESTNFSRuleSetAll(("/volume1/" + std::string(600, 'x')).c_str(), nullptr), -1);
}
