// Metadata copied and moved between the forms each kind of volume keeps:
// "@eaDir" stream files on native volumes, sidecars on FAT and NTFS, native
// attributes on HFS+; and the AppleDouble conversion under it.

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shares/sandboxed/ea_copy_fixture.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_eas.h"
#include "kest_fs.h"
#include "path_parts.h"
#include "plat_sync_sim.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/storage/simulated_volume.h"
#include "support/stand-ins/standin_acltool.h"

using kest::base::PathFolder;
using kest::base::PathName;
using kest::test::AdoubleFile;
using kest::test::Attributes;
using kest::test::Be16;
using kest::test::Be32;
using kest::test::Exists;
using kest::test::Listing;
using kest::test::ReadFile;
using kest::test::WriteFile;
using Names = std::vector<std::string>;

namespace {

// Copies metadata between simulated volumes of four kinds and compares what arrives, what stays at
// the source and the exact bytes written. Plant lays the same tag, Finder info and fork in the
// form a kind uses, the library converts them, and Read brings the result back into one neutral
// Found value, so one expectation serves all kinds. The data files are written by the tests
// themselves, as the calls under test deal with metadata. Later tests put obstacles at the
// destination, make its syncs fail or feed damaged AppleDouble files, and mostly ask whether the
// source was kept. The fixture mounts the volumes before each test.
const std::string kTag = "com.apple.metadata:kMDItemTag";
const std::string kFinder = kest::test::FinderInfo(0x0100, "TEXT");
const std::string kFork = "the resource fork";

// The values index kKindNames, both root arrays and the table of carried pairs, so a new or moved
// kind must be changed in all of them.
enum Kind { kNative, kFat, kNtfs, kHfs };
const char *const kKindNames[] = {"native", "FAT", "NTFS", "HFS+"};
// Sources on the first native volume, native destinations on the second.
const std::string kSourceRoots[] = {"/volume1", "/volumeUSB1/usbshare", "/volumeUSB2/usbshare",
                                    "/volumeUSB3/usbshare"};
// Native copies cross from one volume to the other. For the other kinds source and destination
// share a root, so tests copying within one kind must use different paths.
const std::string kDestinationRoots[] = {"/volume2", "/volumeUSB1/usbshare", "/volumeUSB2/usbshare",
                                         "/volumeUSB3/usbshare"};

// Builds the path by hand, so the expectations do not lean on the function that computes it in the
// library. Long names are not shortened here: use short ones.
std::string StreamOf(const std::string &path, const char *stream)
{
    return PathFolder(path) + "/@eaDir/" + PathName(path) + "@" + stream;
}
std::string SidecarOf(const std::string &path)
{
    return PathFolder(path) + "/._" + PathName(path);
}

// A sidecar with its Finder info and fork, then its attributes.
void WriteSidecar(const std::string &path, const Attributes &attributes, const std::string &finder,
                  const std::string &fork)
{
    // The AppleDouble file must exist first, since the attributes are then written into it through
    // an open descriptor. Entry 9 is the Finder info and entry 2 the resource fork.
    WriteFile(path, AdoubleFile({{9, finder}, {2, fork}}), 0777);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    // A failed ASSERT leaves only this helper; the calling test goes on and fails later at its own
    // comparisons.
    ASSERT_GE(fd, 0);
    KEST_EAS_HANDLE *stream = KESTEASOpen(fd, KEST_EAS_LOCK_WRITE);
    ASSERT_NE(stream, nullptr);
    for (const auto &[name, value] : attributes) {
        ASSERT_GE(
            KESTEASWrite(stream, name.c_str(), value.data(), static_cast<int>(value.size()), 0, 0),
            0);
    }
    // The handle works on the descriptor, so it is closed while the descriptor is still open.
    KESTEASClose(stream);
    close(fd);
}

// The same metadata in each kind's form: one named attribute, the Finder
// info and the resource fork; on native volumes also a per-file folder.
void Plant(Kind kind, const std::string &path)
{
    // The file comes first because on HFS+ the attributes are set on the file itself.
    WriteFile(path, "data", 0744);
    switch (kind) {
    case kNative:
        // Native volumes split the metadata: named attributes go to one stream file, Finder info
        // and fork to another. A test can therefore leave out or block one half.
        kest::test::WriteStream(StreamOf(path, KEST_EA_STREAM), {{kTag, "red"}});
        WriteFile(StreamOf(path, KEST_EA_RESOURCE), AdoubleFile({{9, kFinder}, {2, kFork}}), 0777);
        WriteFile(PathFolder(path) + "/@eaDir/" + PathName(path) + "/KEST@thumb", "thumb");
        break;
    case kFat:
    case kNtfs:
        // A sidecar holds all three parts in one file, so it can only be kept or removed as a
        // whole.
        WriteSidecar(SidecarOf(path), {{kTag, "red"}}, kFinder, kFork);
        break;
    case kHfs:
        // The length 3 leaves out the NUL of "red"; Read compares the value as a string, and a NUL
        // would make it differ.
        ASSERT_EQ(EAXattrSet(path.c_str(), kTag.c_str(), "red", 3, 0), 0);
        ASSERT_EQ(EAXattrSet(path.c_str(), KEST_EA_FINDER_INFO, kFinder.data(), 32, 0), 0);
        ASSERT_EQ(EAXattrSet(path.c_str(), KEST_EA_RESOURCE_FORK, kFork.data(),
                             static_cast<int>(kFork.size()), 0),
                  0);
        break;
    }
}

// Metadata without its storage form. An absent file and one with nothing in it look the same here,
// so tests that care about the file itself also ask Exists.
struct Found {
    Attributes attributes;
    std::string finder;
    std::string fork;
    bool operator==(const Found &o) const
    {
        return attributes == o.attributes && finder == o.finder && fork == o.fork;
    }
};

// Lets a failed comparison print something readable; the Finder info is binary, so its size stands
// for it.
std::ostream &operator<<(std::ostream &out, const Found &f)
{
    out << "{";
    for (const auto &[name, value] : f.attributes) {
        out << name << "=" << value << " ";
    }
    return out << "finder " << f.finder.size() << " bytes, fork [" << f.fork << "]}";
}

// Must stay below the three strings it copies: objects at namespace scope in one file are
// initialised from top to bottom.
const Found kAll = {{{kTag, "red"}}, kFinder, kFork};
const Found kNone = {};

// The reverse of Plant: gathers the metadata from wherever the kind keeps it. Missing files are
// skipped and leave their fields empty, which makes a path without metadata equal to kNone.
Found Read(Kind kind, const std::string &path)
{
    Found found;
    auto fromResource = [&found](const std::string &file) {
        if (Exists(file)) {
            kest::test::ResourceParts parts = kest::test::ParseResource(ReadFile(file));
            // Finder info is 32 bytes, but in an AppleDouble file extended attributes may follow
            // it in the same entry; those are read separately as attributes.
            found.finder = parts.finderInfo.substr(0, 32);
            found.fork = parts.fork;
        }
    };
    switch (kind) {
    case kNative:
        if (Exists(StreamOf(path, KEST_EA_STREAM))) {
            found.attributes = kest::test::StreamAttributes(StreamOf(path, KEST_EA_STREAM));
        }
        fromResource(StreamOf(path, KEST_EA_RESOURCE));
        break;
    case kFat:
    case kNtfs:
        if (Exists(SidecarOf(path))) {
            found.attributes = kest::test::StreamAttributes(SidecarOf(path));
        }
        fromResource(SidecarOf(path));
        break;
    case kHfs:
        found.attributes = kest::test::NativeAttributes(path);
        // On HFS+ the Finder info and the fork are attributes among the others. They are taken out
        // and erased so that the rest compares with the other kinds; indexing a missing one adds
        // an empty value, which the erase removes again.
        found.finder = found.attributes[KEST_EA_FINDER_INFO];
        found.fork = found.attributes[KEST_EA_RESOURCE_FORK];
        found.attributes.erase(KEST_EA_FINDER_INFO);
        found.attributes.erase(KEST_EA_RESOURCE_FORK);
        break;
    }
    return found;
}

// Two native volumes and one each of FAT, NTFS and HFS+, told apart by the file system name given
// at the mount. Plant and Read set and get attributes directly on the HFS+ one.
class EACopies : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 16u << 20);
        kest::test::MountImageVolume("/volume2", 16u << 20, "ext4");
        kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "vfat", "/dev/sdq1"});
        kest::test::MountSimulatedVolume({"/volumeUSB2/usbshare", "ntfs", "/dev/sdr1"});
        kest::test::MountSimulatedVolume(
            {"/volumeUSB3/usbshare", "hfsplus", "/dev/sds1", "rw", 16u << 20, "ext4"});
        kest::test::InstallAclToolStandIn();
    }
};

}  // namespace

TEST_F(EACopies, EveryKindToEveryKindCopiedAndMoved)
{
    // Which pairs carry the metadata at all.
    const bool carried[4][4] = {
        {true, true, true, true},
        {true, true, true, false},
        {true, true, true, false},
        {true, false, false, true},
    };
    // A fresh number for each of the 32 rounds, so that what one round leaves behind cannot pass
    // for the result of another.
    int n = 0;
    for (int s = kNative; s <= kHfs; ++s) {
        for (int d = kNative; d <= kHfs; ++d) {
            for (int move = 0; move <= 1; ++move) {
                Kind src = static_cast<Kind>(s);
                Kind dst = static_cast<Kind>(d);
                SCOPED_TRACE(std::string(kKindNames[s]) + " to " + kKindNames[d] +
                             (move ? ", moved" : ", copied"));
                const std::string from = kSourceRoots[s] + "/src/f" + std::to_string(n);
                const std::string to = kDestinationRoots[d] + "/dst/f" + std::to_string(n);
                ++n;
                Plant(src, from);
                WriteFile(to, "data", 0744);
                // A pair that carries nothing is still a success; whether metadata arrived shows
                // only in the next check.
                EXPECT_EQ(KESTEACopy(from.c_str(), to.c_str(), move, 0, -1, -1, 0, 0), 0)
                    << std::hex << QLIBCErrGet();
                EXPECT_EQ(Read(dst, to), carried[s][d] ? kAll : kNone);
                // The per-file folder comes along unless the destination keeps sidecars.
                bool thumb = src == kNative && dst != kFat && dst != kNtfs;
                EXPECT_EQ(Exists(PathFolder(to) + "/@eaDir/" + PathName(to) + "/KEST@thumb"),
                          thumb);
                // A move takes the source's metadata along; HFS+ keeps it with the file.
                bool sourceKept = !move || !carried[s][d] || src == kHfs;
                EXPECT_EQ(Read(src, from), sourceKept ? kAll : kNone);
                // The per-file folder must be gone as well, even where the destination did not
                // take it. Comparing one character past the name keeps "f1" from matching
                // "f10@KestEAStream".
                if (move && src == kNative) {
                    for (const std::string &left : Listing(kSourceRoots[s] + "/src/@eaDir")) {
                        EXPECT_NE(left.substr(0, PathName(from).size() + 1), PathName(from) + "@")
                            << left;
                        EXPECT_NE(left, PathName(from) + "/");
                    }
                }
            }
        }
    }
}

TEST_F(EACopies, TheConvertedFilesAreLaidOutByteForByte)
{
    // The AppleDouble magic number and version 2. With 16 bytes of filler and a count of 2 the
    // header is 26 bytes; two descriptors of 12 bytes bring it to 50. The 32 bytes of Finder info
    // start there and the fork follows at 82.
    const std::string head = Be32(0x00051607) + Be32(0x00020000);
    const std::string resource = AdoubleFile({{9, kFinder}, {2, kFork}});

    // A resource file of this system's layout, from HFS+ attributes.
    Plant(kHfs, "/volumeUSB3/usbshare/h");
    WriteFile("/volume2/h", "data");
    ASSERT_EQ(KESTEACopy("/volumeUSB3/usbshare/h", "/volume2/h", 0, 0, -1, -1, 0, 0), 0);
    // Apart from the filler text, a resource file and a sidecar have the same layout.
    EXPECT_EQ(ReadFile("/volume2/@eaDir/h@KestResource"),
              head + "KESTRAVA        " + Be16(2) + Be32(9) + Be32(50) + Be32(32) + Be32(2) +
                  Be32(82) + Be32(static_cast<uint32_t>(kFork.size())) + kFinder + kFork);

    // A sidecar from a resource file alone: its header, two entries.
    WriteFile("/volume1/r", "data");
    std::vector<kest::test::AdoubleEntry> thirteen = {{9, kFinder}, {3, "a comment"}, {2, kFork}};
    // Ids 100 to 109 pad the three real entries to 13, a count the conversion takes. The comment
    // entry and the padding must not show up in the sidecar.
    for (uint32_t id = 100; thirteen.size() < 13; ++id) {
        thirteen.push_back({id, "x"});
    }
    WriteFile("/volume1/@eaDir/r@KestResource", AdoubleFile(thirteen));
    WriteFile("/volumeUSB1/usbshare/r", "data");
    ASSERT_EQ(KESTEACopy("/volume1/r", "/volumeUSB1/usbshare/r", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare/._r"),
              head + "Mac OS X        " + Be16(2) + Be32(9) + Be32(50) + Be32(32) + Be32(2) +
                  Be32(82) + Be32(static_cast<uint32_t>(kFork.size())) + kFinder + kFork);

    // Entries given twice: the first of each counts, the file still has two.
    std::vector<kest::test::AdoubleEntry> twice = {
        {9, kFinder}, {2, kFork}, {2, "a second fork, longer than the first one"}, {9, kFinder}};
    // Nine padding entries bring the four to 13. The second fork is longer, so taking its length
    // or its text would change the bytes compared below.
    for (uint32_t id = 100; twice.size() < 13; ++id) {
        twice.push_back({id, "x"});
    }
    WriteFile("/volume1/twice", AdoubleFile(twice));
    ASSERT_EQ(EACopyAdouble("/volume1/twice", "/volume1/._twice", 0), 0);
    EXPECT_EQ(ReadFile("/volume1/._twice"),
              head + "Mac OS X        " + Be16(2) + Be32(9) + Be32(50) + Be32(32) + Be32(2) +
                  Be32(82) + Be32(static_cast<uint32_t>(kFork.size())) + kFinder + kFork);

    struct stat st;
    ASSERT_EQ(stat("/volumeUSB1/usbshare/._r", &st), 0);
    // The sidecar is open to all users, whatever mode the data file has.
    EXPECT_EQ(st.st_mode & 0777, 0777u);

    // Native to native: both stream files as they are.
    Plant(kNative, "/volume1/n");
    WriteFile("/volume2/n", "data");
    ASSERT_EQ(KESTEACopy("/volume1/n", "/volume2/n", 0, 0, -1, -1, 0, 0), 0);
    // Within one kind nothing is converted: the planted bytes arrive unchanged, filler included.
    EXPECT_EQ(ReadFile("/volume2/@eaDir/n@KestResource"), resource);
    EXPECT_EQ(ReadFile("/volume2/@eaDir/n@KestEAStream"),
              ReadFile("/volume1/@eaDir/n@KestEAStream"));
}

TEST_F(EACopies, ANativeSourceWithoutAResourceFileStillSendsItsAttributes)
{
    WriteFile("/volume1/a", "data");
    kest::test::WriteStream("/volume1/@eaDir/a@KestEAStream", {{kTag, "red"}});
    WriteFile("/volume1/@eaDir/a/KEST@thumb", "thumb");
    WriteFile("/volumeUSB1/usbshare/a:b", "data");
    // Unlike in the table of all pairs, the fourth argument is 1 here, which makes the per-file
    // folder go to a FAT volume too.
    ASSERT_EQ(KESTEACopy("/volume1/a", "/volumeUSB1/usbshare/a:b", 1, 1, -1, -1, 0, 0), 0);
    EXPECT_EQ(kest::test::StreamAttributes("/volumeUSB1/usbshare/._a-b"),
              (Attributes{{kTag, "red"}}))
        << "the sidecar takes the FAT name";
    // With no resource file to convert, the sidecar is created for the attributes alone and still
    // carries the sidecar filler.
    EXPECT_EQ(kest::test::ParseResource(ReadFile("/volumeUSB1/usbshare/._a-b")).filler,
              "Mac OS X        ");
    // The folder keeps the name with ":", while the sidecar above has "-" in its place.
    EXPECT_EQ(Listing("/volumeUSB1/usbshare/@eaDir"), Names{"a:b/"})
        << "the per-file folder when asked";
    EXPECT_EQ(kest::test::SmbBits("/volumeUSB1/usbshare/a:b") & 2, 2u) << "the archive bit";
    // Even the emptied "@eaDir" is removed, so the data file is all the volume lists.
    EXPECT_EQ(Listing("/volume1"), Names{"a"}) << "the moved metadata left nothing";
}

// "@eaDir" is everyone's: whatever a user laid at the destination's stream
// files, the conversion writes fresh ones in their place, and what was laid,
// or led to, stays as it was.
TEST_F(EACopies, WhatAUserLaidAtTheDestinationsStreamFilesIsReplaced)
{
    // It lies on the destination's own volume because a hard link cannot cross file systems.
    const std::string victim = "/volume2/.root-secret";
    const std::string secret = "root's secret\n";
    const uid_t user = kest::test::kPlantingUser;
    // One way of occupying a stream path; lay runs once for the attribute stream and once for the
    // resource file.
    struct Layer {
        const char *what;
        std::function<void(const std::string &)> lay;
    };
    const Layer layers[] = {
        {"a second name of root's file",
         [&](const std::string &p) { ASSERT_EQ(link(victim.c_str(), p.c_str()), 0); }},
        {"a link to root's file",
         [&](const std::string &p) { ASSERT_EQ(symlink(victim.c_str(), p.c_str()), 0); }},
        {"another user's stream",
         [&](const std::string &p) {
             kest::test::WriteStream(p, {{"user.theirs", "x"}});
             ASSERT_EQ(chown(p.c_str(), user, user), 0);
         }},
        {"a FIFO",
         [&](const std::string &p) {
             // Opening a FIFO can block until the other end is opened, hence the guard around the
             // copy below.
             ASSERT_EQ(mkfifo(p.c_str(), 0666), 0);
             ASSERT_EQ(lchown(p.c_str(), user, user), 0);
         }},
    };
    int n = 0;
    // One source keeps native attributes, the other a sidecar, so both conversions that create
    // native stream files meet each obstacle.
    for (Kind src : {kHfs, kFat}) {
        for (const Layer &layer : layers) {
            SCOPED_TRACE(std::string(kKindNames[src]) + ", " + layer.what);
            const std::string from = kSourceRoots[src] + "/p" + std::to_string(n);
            const std::string to = "/volume2/p" + std::to_string(n);
            ++n;
            Plant(src, from);
            WriteFile(to, "data", 0644);
            ASSERT_EQ(chown(to.c_str(), 1026, 1026), 0);
            WriteFile(victim, secret, 0600);
            // Created by the first round and reused afterwards; links and FIFOs need their folder
            // to exist.
            if (!Exists("/volume2/@eaDir")) {
                ASSERT_EQ(mkdir("/volume2/@eaDir", 0777), 0);
            }
            for (const char *stream : {KEST_EA_STREAM, KEST_EA_RESOURCE}) {
                layer.lay(StreamOf(to, stream));
            }
            kest::test::HangGuard guard(layer.what);
            EXPECT_EQ(KESTEACopy(from.c_str(), to.c_str(), 0, 0, -1, -1, 0, 0), 0)
                << std::hex << QLIBCErrGet();
            // Equal to kAll also means that the other user's attribute was not merged into the new
            // stream.
            EXPECT_EQ(Read(kNative, to), kAll);
            EXPECT_EQ(ReadFile(victim), secret);
            struct stat st = {};
            ASSERT_EQ(stat(victim.c_str(), &st), 0);
            // Catches a mode change made through one of the links, which the content alone would
            // not show.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            for (const char *stream : {KEST_EA_STREAM, KEST_EA_RESOURCE}) {
                // lstat looks at the entry itself: with stat, a symbolic link left in place would
                // look like a regular file.
                ASSERT_EQ(lstat(StreamOf(to, stream).c_str(), &st), 0) << stream;
                // A link count of 1 proves a new file; the old hard link would still share its
                // inode with the victim.
                EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == 0) << stream;
            }
            // The next round starts with a new victim, without links left from this one.
            ASSERT_EQ(unlink(victim.c_str()), 0);
        }
    }
    // A sidecar in a user's folder: the same.
    const std::string fatVictim = "/volumeUSB1/usbshare/.root-secret";
    WriteFile(fatVictim, secret, 0600);
    Plant(kNative, "/volume1/s");
    WriteFile("/volumeUSB1/usbshare/s", "data", 0644);
    // The hard link takes the sidecar's place, so writing into it would change the victim.
    ASSERT_EQ(link(fatVictim.c_str(), "/volumeUSB1/usbshare/._s"), 0);
    ASSERT_EQ(KESTEACopy("/volume1/s", "/volumeUSB1/usbshare/s", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(Read(kFat, "/volumeUSB1/usbshare/s"), kAll);
    EXPECT_EQ(ReadFile(fatVictim), secret);

    // The destination's own stream takes the sidecar's attributes beside its own.
    Plant(kFat, "/volumeUSB1/usbshare/q");
    WriteFile("/volume2/q", "data", 0644);
    ASSERT_EQ(chown("/volume2/q", 1026, 1026), 0);
    kest::test::WriteStream(StreamOf("/volume2/q", KEST_EA_STREAM), {{"user.own", "1"}});
    // The stream belongs to the owner of the file, 1026, unlike the other user's stream above. It
    // is therefore merged into and keeps its owner.
    ASSERT_EQ(chown(StreamOf("/volume2/q", KEST_EA_STREAM).c_str(), 1026, 1026), 0);
    ASSERT_EQ(KESTEACopy("/volumeUSB1/usbshare/q", "/volume2/q", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(kest::test::StreamAttributes(StreamOf("/volume2/q", KEST_EA_STREAM)),
              (Attributes{{"user.own", "1"}, {kTag, "red"}}));
    EXPECT_EQ(kest::test::OwnerOf(StreamOf("/volume2/q", KEST_EA_STREAM)),
              (kest::test::Owner{1026, 1026}));
}

TEST_F(EACopies, AMoveWhoseConversionFailsKeepsTheSourceMetadata)
{
    // The destination's metadata cannot be written: a folder in its place.
    WriteFile("/volume1/a", "data");
    kest::test::WriteStream("/volume1/@eaDir/a@KestEAStream", {{kTag, "red"}});
    WriteFile("/volumeUSB1/usbshare/a", "data");
    ASSERT_EQ(mkdir("/volumeUSB1/usbshare/._a", 0777), 0);
    // The call succeeds although the sidecar could not be written; the kept source is the only
    // sign. Callers cannot take 0 as proof that the metadata arrived.
    EXPECT_EQ(KESTEACopy("/volume1/a", "/volumeUSB1/usbshare/a", 1, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(kest::test::StreamAttributes("/volume1/@eaDir/a@KestEAStream"),
              (Attributes{{kTag, "red"}}));

    WriteSidecar("/volumeUSB2/usbshare/._b", {{kTag, "red"}}, kFinder, kFork);
    WriteFile("/volumeUSB2/usbshare/b", "data");
    WriteFile("/volume2/b", "data");
    ASSERT_EQ(mkdir("/volume2/@eaDir", 0777), 0);
    // Only the attribute stream is blocked. The resource file could still be written, but the
    // sidecar holds both halves and so must stay whole.
    ASSERT_EQ(mkdir("/volume2/@eaDir/b@KestEAStream", 0777), 0);
    EXPECT_EQ(KESTEACopy("/volumeUSB2/usbshare/b", "/volume2/b", 1, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(Read(kNtfs, "/volumeUSB2/usbshare/b"), kAll) << "the sidecar held the attributes";

    // A resource file that does not convert ends the copy.
    WriteFile("/volume1/c", "data");
    WriteFile("/volume1/@eaDir/c@KestResource", AdoubleFile({{9, kFinder}}, 0x00010000));
    WriteFile("/volumeUSB1/usbshare/c", "data");
    // Here the result is -1, unlike the two cases above: an AppleDouble version the conversion
    // does not take stops the copy, and nothing is written or removed.
    EXPECT_EQ(KESTEACopy("/volume1/c", "/volumeUSB1/usbshare/c", 1, 0, -1, -1, 0, 0), -1);
    EXPECT_TRUE(Exists("/volume1/@eaDir/c@KestResource"));
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare/._c"));
}

TEST_F(EACopies, AMoveWhoseCopyCannotBeSyncedKeepsTheSourceMetadata)
{
    // The destination's medium fails every sync: its copies may be lost, so
    // nothing of the source goes.
    Plant(kNative, "/volume1/a");
    WriteFile("/volume2/a", "data");
    WriteFile("/volume1/@eaDir/s@KestEAStream", "stream");
    ASSERT_EQ(kest::syncsim::FailSyncs("/volume2", EIO), 0);
    // The result is not checked; what counts is that the source survives, per-file folder
    // included.
    KESTEACopy("/volume1/a", "/volume2/a", 1, 1, -1, -1, 0, 0);
    EXPECT_EQ(EACopyStreamFile("/volume1/s", "/volume2/s", KEST_EA_STREAM, 1), -1);
    // Syncs work again before the checks, so that the failure covers just the two calls.
    ASSERT_EQ(kest::syncsim::FailSyncs("/volume2", 0), 0);
    EXPECT_EQ(Read(kNative, "/volume1/a"), kAll);
    EXPECT_EQ(Listing("/volume1/@eaDir/a"), Names{"KEST@thumb"});
    EXPECT_TRUE(Exists("/volume1/@eaDir/s@KestEAStream"));
}

TEST_F(EACopies, EveryConversionOfAMoveIsSyncedBeforeTheSourceMetadataGoes)
{
    // Sidecars, stream files and native attributes made from the source's:
    // until they are on the destination's medium, the source keeps its own.
    int n = 0;
    // HFS+ is left out as a source because its metadata stays with the file even after a
    // successful move. Ten pairs remain: four from native, three each from FAT and NTFS.
    for (int s = kNative; s < kHfs; ++s) {
        for (int d = kNative; d <= kHfs; ++d) {
            if (s != kNative && d == kHfs) {
                continue;  // nothing carried
            }
            Kind src = static_cast<Kind>(s);
            SCOPED_TRACE(std::string(kKindNames[s]) + " to " + kKindNames[d]);
            const std::string from = kSourceRoots[s] + "/src/g" + std::to_string(n);
            const std::string to = kDestinationRoots[d] + "/dst/g" + std::to_string(n);
            ++n;
            Plant(src, from);
            WriteFile(to, "data", 0744);
            // Switched on after planting and off right after the move, so that neither the setup
            // nor the next pair runs on a failing volume.
            ASSERT_EQ(kest::syncsim::FailSyncs(kDestinationRoots[d], EIO), 0);
            KESTEACopy(from.c_str(), to.c_str(), 1, 0, -1, -1, 0, 0);
            ASSERT_EQ(kest::syncsim::FailSyncs(kDestinationRoots[d], 0), 0);
            EXPECT_EQ(Read(src, from), kAll);
        }
    }
}

TEST_F(EACopies, AFolderOfTheDestinationInTheWayOfThePerFileFolderEndsTheCopy)
{
    Plant(kNative, "/volume1/a");
    WriteFile("/volume2/a", "data");
    // A regular file named "@eaDir" blocks the folder, so nothing can be placed beneath it. Since
    // the per-file folder was asked for, the move ends with -1.
    WriteFile("/volume2/@eaDir", "a file where the folder would be");
    EXPECT_EQ(KESTEACopy("/volume1/a", "/volume2/a", 1, 1, -1, -1, 0, 0), -1);
    EXPECT_EQ(Listing("/volume1/@eaDir/a"), Names{"KEST@thumb"}) << "kept at the source";
}

TEST_F(EACopies, TheAdoubleConversionRefusesWhatASidecarCannotBe)
{
    const std::string resource = AdoubleFile({{9, kFinder}, {2, kFork}});
    WriteFile("/volume1/src", resource);
    // The mode picks the work: 0 converts to a sidecar, 1 to a resource file, 2 copies plain bytes
    // and 3 copies plain bytes to a sidecar, with the sidecar name rules still applied.
    struct Case {
        const char *what;
        std::string source;
        std::string destination;
        int mode;
        int rc;
        bool written;
    };
    // The first four rows use a valid source, so the name alone can be the reason. Then -32 stands
    // for the icon name, -33 for characters a sidecar cannot have, -1 for the version and -5 for a
    // bad count or a short header. A missing or empty source gives 0 and writes nothing.
    const Case cases[] = {
        {"a sidecar for \"Icon\\r\"", "/volume1/src", "/volume1/._Icon\r", 0, -32, false},
        {"any case of it", "/volume1/src", "/volume1/._ICON\r", 3, -32, false},
        {"a name with \":\"", "/volume1/src", "/volume1/._a:b", 0, -33, false},
        {"a name with a newline", "/volume1/src", "/volume1/._a\nb", 3, -33, false},
        {"a name with \"|\" is fine for a resource file", "/volume1/src", "/volume1/a|b", 1, 0,
         true},
        {"a missing source", "/volume1/none", "/volume1/._n", 0, 0, false},
        {"version 1", "/volume1/v1", "/volume1/._v1", 0, -1, false},
        {"a count of three", "/volume1/three", "/volume1/._three", 0, -5, false},
        {"a short header", "/volume1/short", "/volume1/._short", 0, -5, false},
        {"an empty source", "/volume1/empty", "/volume1/._empty", 0, 0, false},
    };
    WriteFile("/volume1/v1", AdoubleFile({{9, kFinder}}, 0x00010000));
    WriteFile("/volume1/three", AdoubleFile({{9, kFinder}, {2, kFork}, {3, "x"}}));
    // The length is given because the text starts with a NUL and would otherwise be taken as
    // empty.
    WriteFile("/volume1/short", std::string("\x00\x05\x16\x07", 4));
    WriteFile("/volume1/empty", "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EACopyAdouble(c.source.c_str(), c.destination.c_str(), c.mode), c.rc);
        EXPECT_EQ(Exists(c.destination), c.written);
    }
    EXPECT_EQ(EACopyAdouble(nullptr, "/volume1/x", 0), -1);
}

TEST_F(EACopies, AForkOfTheBlankTextArrivesEmpty)
{
    // 16 zero bytes and the text are 62 bytes, and 224 more zeros make 286. Only the longer form
    // counts as blank and is dropped; the Finder info is kept in both.
    std::string blank = std::string(16, '\0') + KEST_EA_BLANK_FORK + std::string(224, '\0');
    std::string short62 = std::string(16, '\0') + KEST_EA_BLANK_FORK;
    for (const std::string &fork : {blank, short62}) {
        WriteFile("/volume1/src", AdoubleFile({{9, kFinder}, {2, fork}}));
        ASSERT_EQ(EACopyAdouble("/volume1/src", "/volume1/._dst", 0), 0);
        kest::test::ResourceParts parts = kest::test::ParseResource(ReadFile("/volume1/._dst"));
        EXPECT_EQ(parts.fork, fork.size() > 62 ? "" : fork)
            << "a fork of 62 bytes is taken as it is";
        EXPECT_EQ(parts.finderInfo, kFinder);
        // Removed so that the second round cannot read the first one's output.
        unlink("/volume1/._dst");
    }
}

TEST_F(EACopies, PlainCopiesTakeAnyNameAndRunNothing)
{
    // Names a shell would have run: "/" makes some of them folders.
    const std::string names[] = {"a'b", "a'b $(touch /tmp/x)", "it's `touch /tmp/y`; touch /tmp/z",
                                 "-f"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string from = "/volume1/" + name;
        const std::string to = "/volume2/" + name;
        WriteFile(from, "content of " + name);
        // The destination exists and is empty, so the copy has to fill a file that is already
        // there.
        WriteFile(to, "");
        EXPECT_EQ(EACopyAdouble(from.c_str(), to.c_str(), 2), 0);
        EXPECT_EQ(ReadFile(to), "content of " + name);
        const std::string sidecar = SidecarOf(to);
        // The content is not AppleDouble, yet it arrives unchanged: mode 3 copies and does not
        // convert.
        EXPECT_EQ(EACopyAdouble(from.c_str(), sidecar.c_str(), 3), 0);
        EXPECT_EQ(ReadFile(sidecar), "content of " + name);
    }
    // These files would appear if a name had reached a shell and its commands had run.
    for (const char *made : {"/tmp/x", "/tmp/y", "/tmp/z"}) {
        EXPECT_FALSE(Exists(made)) << made;
    }
    // A plain copy reports a missing source as -1, while the conversion to a sidecar returns 0 for
    // it.
    EXPECT_EQ(EACopyAdouble("/volume1/missing", "/volume2/missing", 2), -1);
}

TEST_F(EACopies, TheStreamFilesAndTheFolderAreMadeReady)
{
    char out[KEST_EA_PATH_MAX];
    WriteFile("/volume1/@eaDir/a/old", "old");
    // Preparing a folder empties it, so anything still needed must be taken out first; preparing a
    // stream file, further down, leaves its content alone.
    ASSERT_EQ(EAPrepareDir(KEST_EA_TYPE_DIR, "/volume1/a", out, sizeof out), 0);
    EXPECT_STREQ(out, "/volume1/@eaDir/a");
    EXPECT_EQ(Listing("/volume1/@eaDir/a"), Names{}) << "an existing per-file folder is emptied";
    WriteFile("/volume1/@eaDir/b@KestEAStream", "kept");
    ASSERT_EQ(EAPrepareDir(KEST_EA_TYPE_STREAM, "/volume1/b", out, sizeof out), 0);
    EXPECT_EQ(ReadFile("/volume1/@eaDir/b@KestEAStream"), "kept");
    // The folder of the path itself must exist: "@eaDir" is not created under a missing parent.
    ASSERT_EQ(EAPrepareDir(KEST_EA_TYPE_DIR, "/volume2/d/c", out, sizeof out), -1) << "no folder d";
    EXPECT_EQ(EAPrepareDir(KEST_EA_TYPE_STREAM, "/volume1/b", nullptr, 0), -1);

    // A stream file copied, and moved; a missing one is no failure and makes nothing.
    WriteFile("/volume1/@eaDir/s@KestEAStream", "stream");
    EXPECT_EQ(EACopyStreamFile("/volume1/s", "/volume2/s", KEST_EA_STREAM, 0), 0);
    EXPECT_EQ(ReadFile("/volume2/@eaDir/s@KestEAStream"), "stream");
    EXPECT_EQ(EACopyStreamFile("/volume1/s", "/volume2/t", KEST_EA_STREAM, 1), 0);
    EXPECT_FALSE(Exists("/volume1/@eaDir/s@KestEAStream"));
    // The missing source is noticed before anything is made at the destination, so the absent
    // folder there does no harm.
    EXPECT_EQ(EACopyStreamFile("/volume1/none", "/volume2/d/none", KEST_EA_STREAM, 1), 0);
    EXPECT_FALSE(Exists("/volume2/d"));
}

TEST_F(EACopies, ASourceEndingBeforeItsEntriesGivesEntriesInsideTheFile)
{
    // Descriptors that promise more than the file holds.
    std::string head = Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + Be16(2);
    // The fork's descriptor promises 1000 bytes, but only the 10 of "short fork" follow, so the
    // result must be 82 + 10 = 92 bytes long.
    WriteFile("/volume1/short", head + Be32(9) + Be32(50) + Be32(32) + Be32(2) + Be32(82) +
                                    Be32(1000) + kFinder + "short fork");
    WriteFile("/volume1/no_data",
              head + Be32(9) + Be32(50) + Be32(32) + Be32(2) + Be32(82) + Be32(40));
    for (const char *source : {"/volume1/short", "/volume1/no_data"}) {
        SCOPED_TRACE(source);
        ASSERT_EQ(EACopyAdouble(source, "/volume1/._dst", 0), 0);
        const std::string out = ReadFile("/volume1/._dst");
        kest::test::ResourceParts parts = kest::test::ParseResource(out);
        // The second source ends at byte 50, before any Finder info, yet the sidecar still gets an
        // entry of the full 32 bytes, which keeps the fork at 82.
        EXPECT_EQ(parts.finderInfo.size(), 32u);
        EXPECT_EQ(parts.fork, std::string(source) == "/volume1/short" ? "short fork" : "");
        // The second descriptor starts at 26 + 12 = 38; after its id and offset, 4 bytes each, the
        // length is at 46. A copied 1000 would point past the end of the file.
        EXPECT_EQ(out.substr(46, 4), Be32(static_cast<uint32_t>(parts.fork.size())))
            << "the fork's length is what arrived";
        EXPECT_EQ(out.size(), 82 + parts.fork.size());
        unlink("/volume1/._dst");
    }
}
