// The older metadata layouts converted into stream files: one file per
// attribute or a "._" sidecar into "KestEAStream", the older resource file
// into "KestResource" with its Mac flags carried to the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "shares/sandboxed/ea_copy_fixture.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "path_parts.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/stand-ins/standin_acltool.h"
#include "shares/sandboxed/remove_paths.h"

using kest::test::AdoubleFile;
using kest::test::Attributes;
using kest::test::Be16;
using kest::test::Exists;
using kest::test::Listing;
using kest::test::ReadFile;
using kest::test::WriteFile;
using Names = std::vector<std::string>;

namespace {

// These tests run EAUpgrade on a small volume mounted at "/volume1" and check its result, the new
// stream or resource file, what stays in the older per-file folder, and the mode and SMB hidden
// bit of the file itself. The fixture mounts the volume and writes one plain file. A test then
// lays older metadata, makes the call and reads the volume back. The table-driven tests use the
// same entries from case to case, so their loops first clear "@eaDir" and set again whatever state
// the case before may have changed.
const std::string kFile = "/volume1/s/f";
const std::string kFolder = "/volume1/s/@eaDir/f";
const std::string kStream = "/volume1/s/@eaDir/f@KestEAStream";
const std::string kResource = "/volume1/s/@eaDir/f@KestResource";

// Sets the access time alone: UTIME_OMIT leaves the modification time as the write made it, so the
// ages in the cases differ by access time. The ASSERT returns from this helper only, and the
// calling test goes on with its failure recorded.
void SetAccessTime(const std::string &path, time_t when)
{
    struct timespec times[2] = {{when, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so a
// result compares directly with a value such as 0644. As st starts zeroed, a failed stat records a
// failure and gives 0.
mode_t ModeOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The AFP file info: its version, then the attribute bits.
std::string AfpInfo(uint16_t attributes)
{
    // The zero bytes are built by count because a string made from a "\0" literal would be empty.
    // AfpInfo(0x0021) is two zero bytes, the big-endian 00 21 and twelve more zero bytes, 16 in
    // all.
    return std::string(2, '\0') + Be16(attributes) + std::string(12, '\0');
}

class EAUpgrades : public testing::Test {
protected:
    void SetUp() override
    {
        // The mount has to come before the write below, or the file would not be on the volume
        // under test.
        kest::test::MountVolume("/volume1", 16u << 20);
        kest::test::InstallAclToolStandIn();
        WriteFile(kFile, "data", 0644);
    }
};

}  // namespace

// The latest access time decides which source becomes the stream, and a tie goes to the sidecar.
// With the sidecar at 1000 and attribute files at 900 and 1200, 1200 is later, so both attribute
// files are converted and the sidecar stays. With the sidecar at 1500 and user.a at 1500, the
// sidecar is moved and user.a stays. The source that loses is left where it was, not deleted.
TEST_F(EAUpgrades, TheNewerOfSidecarAndAttributeFilesBecomesTheStream)
{
    // These bytes hold a recognisable run of 'F', so comparing the whole stream with them shows
    // that the sidecar was moved as it is and not rebuilt from the attribute files.
    const std::string sidecarBytes = AdoubleFile({{9, std::string(32, 'F')}, {2, ""}});
    struct Case {
        const char *what;
        bool sidecar;
        time_t sidecarTime;
        std::vector<std::pair<std::string, time_t>> files;  // in the per-file folder
        int rc;
        bool streamIsSidecar;
        // Compared only when a stream is made from attribute files; the other cases leave it empty
        // and it is not looked at.
        Attributes attributes;  // of a converted stream
        // In the order Listing gives, where ':' sorts before '@'; "<missing>" stands for a folder
        // that is not there. An emptied folder is expected to be gone, not left empty.
        Names folderLeft;
    };
    // The system's files carry the time 5000, later than any attribute file here, to show that
    // they are neither converted nor removed. Where they are all there is, the answer is
    // KEST_EA_UPGRADE_NOTHING.
    const Case cases[] = {
        {"the sidecar newer",
         true,
         2000,
         {{"user.a", 1000}, {"user.b", 1500}},
         0,
         true,
         {},
         {"user.a", "user.b"}},
        {"the sidecar as new", true, 1500, {{"user.a", 1500}}, 0, true, {}, {"user.a"}},
        {"an attribute file newer",
         true,
         1000,
         {{"user.a", 900}, {"user.b", 1200}},
         0,
         false,
         {{"user.a", "value of user.a"}, {"user.b", "value of user.b"}},
         {"<missing>"}},
        {"attribute files only",
         false,
         0,
         {{"user.a", 900}},
         0,
         false,
         {{"user.a", "value of user.a"}},
         {"<missing>"}},
        {"the system's own files are not attributes",
         false,
         0,
         {{"user.a", 900}, {"KEST@thumb", 5000}, {"KEST:Resource", 5000}, {"x:y", 5000}},
         0,
         false,
         {{"user.a", "value of user.a"}},
         {"KEST:Resource", "KEST@thumb", "x:y"}},
        {"nothing but the system's files",
         false,
         0,
         {{"KEST@thumb", 5000}},
         KEST_EA_UPGRADE_NOTHING,
         false,
         {},
         {"KEST@thumb"}},
        {"the sidecar only", true, 1000, {}, 0, true, {}, {"<missing>"}},
        {"nothing at all", false, 0, {}, KEST_EA_UPGRADE_NOTHING, false, {}, {"<missing>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A stream left by the case before would make the next call answer
        // KEST_EA_UPGRADE_CURRENT, and a leftover sidecar or attribute file would enter the
        // comparison of times.
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/s/@eaDir", "/volume1/s/._f"}));
        if (c.sidecar) {
            WriteFile("/volume1/s/._f", sidecarBytes);
            // The time is set after the write, since creating the file stamps it with the current
            // time.
            SetAccessTime("/volume1/s/._f", c.sidecarTime);
        }
        for (const auto &[name, when] : c.files) {
            // The value is derived from the name, so a value stored under the wrong attribute
            // would show when the stream is read back.
            WriteFile(kFolder + "/" + name, "value of " + name);
            SetAccessTime(kFolder + "/" + name, when);
        }
        EXPECT_EQ(EAUpgrade(kFile.c_str(), KEST_EA_STREAM), c.rc) << std::hex << QLIBCErrGet();
        EXPECT_EQ(Listing(kFolder), c.folderLeft);
        if (c.rc == KEST_EA_UPGRADE_NOTHING) {
            EXPECT_FALSE(Exists(kStream));
        } else if (c.streamIsSidecar) {
            EXPECT_EQ(ReadFile(kStream), sidecarBytes) << "the sidecar unchanged";
            EXPECT_FALSE(Exists("/volume1/s/._f"));
        } else {
            EXPECT_EQ(kest::test::StreamAttributes(kStream), c.attributes);
            EXPECT_EQ(Exists("/volume1/s/._f"), c.sidecar) << "an older sidecar stays";
        }
    }
}

// An existing stream or resource file settles the matter: older files that turn up later are
// neither merged in nor removed. The two kinds are judged apart, so the resource file is still
// converted although the stream is already current.
TEST_F(EAUpgrades, ASecondUpgradeAnswersCurrentAndChangesNothing)
{
    WriteFile(kFolder + "/user.a", "1");
    ASSERT_EQ(EAUpgrade(kFile.c_str(), KEST_EA_STREAM), 0);
    WriteFile(kFolder + "/user.b", "2");
    WriteFile(kFolder + "/KEST:Resource", AdoubleFile({{9, kest::test::FinderInfo()}}));
    std::string stream = ReadFile(kStream);
    EXPECT_EQ(EAUpgrade(kFile.c_str(), KEST_EA_STREAM), KEST_EA_UPGRADE_CURRENT);
    EXPECT_EQ(ReadFile(kStream), stream);
    ASSERT_EQ(EAUpgrade(kFile.c_str(), KEST_EA_RESOURCE), 0);
    std::string resource = ReadFile(kResource);
    // The first KEST:Resource was moved away by the conversion, so this lays a fresh one under the
    // old name. It has to survive the second call, which is why the final listing holds it beside
    // user.b.
    WriteFile(kFolder + "/KEST:Resource", "another");
    EXPECT_EQ(EAUpgrade(kFile.c_str(), KEST_EA_RESOURCE), KEST_EA_UPGRADE_CURRENT);
    EXPECT_EQ(ReadFile(kResource), resource);
    EXPECT_EQ(Listing(kFolder), (Names{"KEST:Resource", "user.b"}));
}

// Read-only takes away all write bits, so 0664 becomes 0444; without that flag the owner's write
// is put back, so 0460 becomes 0660. A file already 0444 or already hidden stays so even when the
// resource file has no flags. 0x0020 is read-only and 0x0001 hidden, so 0x0021 asks for both.
TEST_F(EAUpgrades, TheOlderResourceFileCarriesItsMacFlagsToTheFile)
{
    struct Case {
        const char *what;
        std::string resource;
        mode_t mode;
        uint32_t smbBefore;
        mode_t modeAfter;
        uint32_t hiddenAfter;
    };
    // The last three cases carry nothing over. In two of them the flags are 0x0021, which would
    // have shown as 0444 and hidden had they been read; in the third, KEST_SMB_HIDDEN set
    // beforehand has to survive.
    const Case cases[] = {
        {"AFP read-only", AdoubleFile({{9, kest::test::FinderInfo()}, {14, AfpInfo(0x0020)}}), 0664,
         0, 0444, 0},
        {"AFP hidden", AdoubleFile({{14, AfpInfo(0x0001)}, {2, "fork"}}), 0640, 0, 0640,
         KEST_SMB_HIDDEN},
        {"Finder invisible", AdoubleFile({{9, kest::test::FinderInfo(0x4000)}}), 0600, 0, 0600,
         KEST_SMB_HIDDEN},
        {"no flags: the owner's write back, shown", AdoubleFile({{9, kest::test::FinderInfo()}}),
         0460, 0, 0660, 0},
        {"read-only by its mode", AdoubleFile({{9, kest::test::FinderInfo()}}), 0444, 0, 0444, 0},
        {"hidden by its SMB attribute", AdoubleFile({{9, kest::test::FinderInfo()}}), 0644,
         KEST_SMB_HIDDEN, 0644, KEST_SMB_HIDDEN},
        {"nine entries of an older writer",
         AdoubleFile({{1, "name"},
                      {3, ""},
                      {4, ""},
                      {8, ""},
                      {10, ""},
                      {11, ""},
                      {12, ""},
                      {2, ""},
                      {14, AfpInfo(0x0021)}}),
         0644, 0, 0444, KEST_SMB_HIDDEN},
        {"version 1: nothing carried", AdoubleFile({{14, AfpInfo(0x0021)}}, 0x00010000), 0644, 0,
         0644, 0},
        {"neither entry", AdoubleFile({{2, "fork"}}), 0644, KEST_SMB_HIDDEN, 0644, KEST_SMB_HIDDEN},
        {"an entry past the end", AdoubleFile({{14, AfpInfo(0x0021)}}, 0x00020000, 3), 0644, 0,
         0644, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/s/@eaDir"}));
        // kFile lives through all the cases, so its SMB attribute and mode are set anew; otherwise
        // the hidden bit from "AFP hidden" would still be there when a later case expects the file
        // shown. Flags of 0 let setxattr create the attribute or replace it.
        ASSERT_EQ(setxattr(kFile.c_str(), "trusted.kest.smb", "0", 1, 0), 0);
        kest::test::SetSmbBits(kFile, c.smbBefore);
        ASSERT_EQ(chmod(kFile.c_str(), c.mode), 0);
        WriteFile(kFolder + "/KEST:Resource", c.resource);
        EXPECT_EQ(EAUpgrade(kFile.c_str(), KEST_EA_RESOURCE), 0);
        EXPECT_EQ(ReadFile(kResource), c.resource) << "moved unchanged";
        EXPECT_FALSE(Exists(kFolder)) << "the emptied folder goes";
        EXPECT_EQ(ModeOf(kFile), c.modeAfter);
        EXPECT_EQ(kest::test::SmbBits(kFile) & KEST_SMB_HIDDEN, c.hiddenAfter);
    }
    // A path that does not exist counts as having nothing to convert, not as an error.
    EXPECT_EQ(EAUpgrade("/volume1/s/none", KEST_EA_RESOURCE), KEST_EA_UPGRADE_NOTHING);
}

// "@eaDir" is everyone's: a resource file laid there by another user, or
// beside a second name of someone else's file, changes nothing.
TEST_F(EAUpgrades, AResourceFileSpeaksOnlyForItsOwnersEntry)
{
    constexpr uid_t kCarol = 1026;
    const std::string kSecond = "/volume1/s/.second";
    const std::string kSub = "/volume1/s/d";
    struct Case {
        const char *what;
        std::string entry;  // kFile or kSub
        uid_t entryOwner;
        mode_t mode;
        uid_t resourceOwner;
        bool secondName;
        uint16_t afp;
        mode_t modeAfter;
        uint32_t hiddenAfter;
    };
    // Flags are carried when the resource file belongs to root or to the entry's owner. The last
    // case passes that rule, root owning both, so it is the second name alone that holds the flags
    // back. The folder cases use no flags, where putting the owner's write back must not widen
    // 0755 for group or others.
    const Case cases[] = {
        {"root's resource file", kFile, kCarol, 0644, 0, false, 0x0021, 0444, KEST_SMB_HIDDEN},
        {"the owner's own", kFile, kCarol, 0644, kCarol, false, 0x0021, 0444, KEST_SMB_HIDDEN},
        {"another user's", kFile, kCarol, 0644, kest::test::kPlantingUser, false, 0x0021, 0644, 0},
        {"another user's, on a folder", kSub, kCarol, 0755, kest::test::kPlantingUser, false, 0,
         0755, 0},
        {"the owner's own, no flags: no group or other write", kSub, kCarol, 0755, kCarol, false, 0,
         0755, 0},
        {"a second name of root's file", kFile, 0, 0600, 0, true, 0x0021, 0600, 0},
    };
    ASSERT_EQ(mkdir(kSub.c_str(), 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The second name has to go too, or the file would keep a link count of two in any case
        // that follows.
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/s/@eaDir", kSecond}));
        ASSERT_EQ(chown(c.entry.c_str(), c.entryOwner, c.entryOwner), 0);
        ASSERT_EQ(chmod(c.entry.c_str(), c.mode), 0);
        ASSERT_EQ(setxattr(c.entry.c_str(), "trusted.kest.smb", "0", 1, 0), 0);
        if (c.secondName) {
            ASSERT_EQ(link(c.entry.c_str(), kSecond.c_str()), 0);
        }
        const std::string name = kest::base::PathName(c.entry);
        const std::string old = "/volume1/s/@eaDir/" + name + "/KEST:Resource";
        WriteFile(old, AdoubleFile({{14, AfpInfo(c.afp)}}));
        // The owner is what the case turns on, and it can be set only once the file exists.
        ASSERT_EQ(lchown(old.c_str(), c.resourceOwner, c.resourceOwner), 0);
        // Refusing the flags does not refuse the conversion: the call succeeds and the new file
        // appears in every case, and only the mode and hidden bit differ.
        EXPECT_EQ(EAUpgrade(c.entry.c_str(), KEST_EA_RESOURCE), 0);
        EXPECT_TRUE(Exists("/volume1/s/@eaDir/" + name + "@KestResource")) << "converted still";
        EXPECT_EQ(ModeOf(c.entry), c.modeAfter);
        EXPECT_EQ(kest::test::SmbBits(c.entry) & KEST_SMB_HIDDEN, c.hiddenAfter);
    }
}

// A "KEST:" file is renamed within its folder, ':' becoming '@'. Once the new name exists, an
// older file laid again is left alone and the content stays "thumb". A name without the prefix is
// a bad parameter, while a prefixed name with no file behind it is simply nothing to do.
TEST_F(EAUpgrades, OtherFilesOfTheSystemTakeTheNewName)
{
    WriteFile(kFolder + "/KEST:thumb", "thumb");
    EXPECT_EQ(EAUpgrade(kFile.c_str(), "KEST:thumb"), 0);
    EXPECT_EQ(Listing(kFolder), Names{"KEST@thumb"});
    WriteFile(kFolder + "/KEST:thumb", "again");
    EXPECT_EQ(EAUpgrade(kFile.c_str(), "KEST:thumb"), KEST_EA_UPGRADE_CURRENT);
    EXPECT_EQ(ReadFile(kFolder + "/KEST@thumb"), "thumb");
    EXPECT_EQ(EAUpgrade(kFile.c_str(), "KEST:other"), KEST_EA_UPGRADE_NOTHING);
    EXPECT_EQ(EAUpgrade(kFile.c_str(), "thumb"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(EAUpgrade(nullptr, KEST_EA_STREAM), -1);
}

TEST_F(EAUpgrades, ANameTooLongForASidecarStillHasItsAttributeFilesConverted)
{
    // With "._" in front, 254 characters become 256, one more than the 255 bytes a file name may
    // have, so no sidecar can exist; the attribute files must be converted all the same.
    const std::string name(254, 'n');
    WriteFile("/volume1/s/" + name, "data");
    WriteFile("/volume1/s/@eaDir/" + name + "/user.a", "1");
    EXPECT_EQ(EAUpgrade(("/volume1/s/" + name).c_str(), KEST_EA_STREAM), 0);
    char stream[KEST_EA_PATH_MAX];
    // The path is asked for, not put together here: the name with "@KestEAStream" behind it would
    // be 267 bytes, again over the limit.
    ASSERT_EQ(EAPath(KEST_EA_TYPE_STREAM, ("/volume1/s/" + name).c_str(), KEST_EA_STREAM, stream,
                     sizeof stream),
              0);
    EXPECT_EQ(kest::test::StreamAttributes(stream), (Attributes{{"user.a", "1"}}));
}
