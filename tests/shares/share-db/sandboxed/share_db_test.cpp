// The share database and smb.conf: regeneration byte for byte, rebuilds, files
// that cannot be trusted or written, changes and enumeration.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_share.h"
#include "qlib_bdb.h"
#include "qlib_db185.h"
#include "qlib_err.h"
#include "shares/sandboxed/services_doubles.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/formats/bdb_dump.h"
#include "support/harness/syslog_capture.h"
#include "program_run.h"
#include "file_handles.h"
#include "file_io.h"

namespace {

using kest::test::kShareDb;
using kest::test::kSmbConf;
using kest::test::Testparm;
using kest::test::TestparmView;
using kest::test::Z;

// The sections are written unevenly: with and without spaces round the equals sign, with a
// comment, a blank line and a key the records do not know, and with Vault before Secret, though
// their keys sort the other way. The lists mix in capitals and ghost, who has no account. Secret
// asks for browseable=yes against encryption=hide, and hide wins.
const char kFixture[] =
    "# kept by hand\n"
    "[global]\n"
    "\tworkgroup = WORKGROUP\n"
    "  security = user   \n"
    "\t; a comment kept\n"
    "\n"
    "[printers]\n"
    "\tpath = /var/spool/samba\n"
    "\tprintable = yes\n"
    "[Data]\n"
    "\tcomment = \"Everyone's data\"\n"
    "\tpath = /volume1/Data\n"
    "\tinvalid users = ghost,Carol@LDAP\n"
    "\tread list = bob,@staff\n"
    "\twrite list = alice,bob\n"
    "\tguest ok = yes\n"
    "\twriteable = yes\n"
    "\tfileindex = yes\n"
    "\tenable recycle bin = yes\n"
    "\tftp disable modify = yes\n"
    "\tunknown key = dropped\n"
    "\n"
    "[Vault]\n"
    "\tpath = /volume1/Vault\n"
    "\tencryption = show\n"
    "\tguest ok = no\n"
    "\twriteable = no\n"
    "[Secret]\n"
    "\tpath=/volume1/Secret\n"
    "\tencryption=hide\n"
    "\tbrowseable=yes\n"
    "\tautodecrypt=yes\n"
    "\tlenEncKey=16\n"
    "\tguest ok=yes\n"
    "\twriteable=no\n"
    "\tread list=alice\n";

// What the fixture regenerates to: reserved sections line by line as they
// were read, then the shares in key order, each with the keys it is written
// with (valid users in the order of the hash that drops duplicates).
const char kRegenerated[] =
    "[global]\n"
    "\tworkgroup = WORKGROUP\n"
    "\tsecurity = user\n"
    "\t; a comment kept\n"
    "\t\n"
    "[printers]\n"
    "\tpath = /var/spool/samba\n"
    "\tprintable = yes\n"
    "[Data]\n"
    "\tinvalid users=nobody,carol@ldap,nobody\n"
    "\tvalid users=nobody,bob,alice,@staff,nobody\n"
    "\tcomment=\"Everyone's data\"\n"
    "\tpath=/volume1/Data\n"
    "\tguest ok=yes\n"
    "\tbrowseable=yes\n"
    "\tfileindex=yes\n"
    "\tmediaindex=no\n"
    "\tedit kestacl=no\n"
    "\tenable recycle bin=yes\n"
    "\trecycle bin admin only=no\n"
    "\thide unreadable=no\n"
    "\tftp disable list=no\n"
    "\tftp disable modify=yes\n"
    "\tftp disable download=no\n"
    "\tread list=nobody,bob,@staff,nobody\n"
    "\twrite list=nobody,alice,bob,nobody\n"
    "\twriteable=yes\n"
    "[Secret]\n"
    "\tinvalid users=nobody,nobody\n"
    "\tvalid users=nobody,alice,nobody\n"
    "\tcomment=\"\"\n"
    "\tpath=/volume1/Secret\n"
    "\tguest ok=yes\n"
    "\tbrowseable=no\n"
    "\tencryption=hide\n"
    "\tautodecrypt=yes\n"
    "\tlenEncKey=16\n"
    "\tfileindex=no\n"
    "\tmediaindex=no\n"
    "\tedit kestacl=no\n"
    "\tenable recycle bin=no\n"
    "\trecycle bin admin only=no\n"
    "\thide unreadable=no\n"
    "\tftp disable list=no\n"
    "\tftp disable modify=no\n"
    "\tftp disable download=no\n"
    "\tread list=nobody,alice,nobody\n"
    "\twrite list=nobody,nobody\n"
    "\twriteable=no\n"
    "[Vault]\n"
    "\tinvalid users=nobody,nobody\n"
    "\tvalid users=nobody,nobody\n"
    "\tcomment=\"\"\n"
    "\tpath=/volume1/Vault\n"
    "\tguest ok=no\n"
    "\tbrowseable=no\n"
    "\tencryption=show\n"
    "\tlenEncKey=32\n"
    "\tfileindex=no\n"
    "\tmediaindex=no\n"
    "\tedit kestacl=no\n"
    "\tenable recycle bin=no\n"
    "\trecycle bin admin only=no\n"
    "\thide unreadable=no\n"
    "\tftp disable list=no\n"
    "\tftp disable modify=no\n"
    "\tftp disable download=no\n"
    "\tread list=nobody,nobody\n"
    "\twrite list=nobody,nobody\n"
    "\twriteable=no\n";

// Dump and Has go through the share calls. Word, TextAt and SmallDatabase work on stored bytes, so
// that tests can check or lay down what those calls would hide or refuse.
class ShareDb : public kest::test::ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        // Only smb.conf is laid down. The live database comes into being when a test builds or
        // opens it, and some tests check at their end that it was not made.
        WriteConf(kFixture);
    }

    // Regenerates smb.conf from the live database: the result of the dump.
    static int Dump()
    {
        // Opening rebuilds a database that no longer fits smb.conf, so the dump shows the file as
        // it stands now.
        KEST_SHARE_DB *db = KESTShareDBOpenDefault();
        // ASSERT_NE needs a function that returns void, so a null handle is reported here and
        // turned into -1 below.
        EXPECT_NE(db, nullptr);
        int rc = db != nullptr ? KESTShareDBDump(db) : -1;
        if (db != nullptr) {
            KESTShareDBClose(db);
        }
        return rc;
    }

    static uint32_t Word(const std::string &value, size_t at)
    {
        // Bytes are read as unsigned, lowest first: 40 01 00 00 gives 0x140. The last byte is cast
        // before its shift, as 0x80 or more shifted by 24 would not fit an int. The caller must
        // keep at + 4 within the value.
        const auto *b = reinterpret_cast<const unsigned char *>(value.data()) + at;
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }

    // The text at a stored offset (counted from byte 4).
    static std::string TextAt(const std::string &value, size_t word)
    {
        // The path word of Data, at byte 12, holds 84, so its text starts at byte 88 and runs to
        // its NUL.
        return value.c_str() + 4 + Word(value, word);
    }

    // A database whose pages are small, so that the file is: valid, current
    // by its records (those of the database it replaces), and of exactly
    // `size` bytes.
    static void SmallDatabase(off_t size)
    {
        // The sync time and stamp are saved before the file goes. Without them the new database
        // would count as outdated and be rebuilt whatever its size.
        std::map<std::string, std::string> sync;
        {
            QLIBBDB *built = QLIBCBdbOpen(kShareDb.c_str(), O_RDONLY, 0);
            ASSERT_NE(built, nullptr);
            for (const std::string key : {"#KEST@SYNC@TIME", "#KEST@SYNC@STAMP"}) {
                void *value = nullptr;
                size_t bytes = 0;
                ASSERT_EQ(QLIBCBdbGet(built, key.data(), key.size(), &value, &bytes), 0) << key;
                sync[key].assign(static_cast<char *>(value), bytes);
                QLIBCBdbFree(value);
            }
            QLIBCBdbClose(built);
        }
        unlink(kShareDb.c_str());
        BTREEINFO info = {};
        // Small pages keep the file below the sizes asked for, so that truncate pads it with zeros
        // and cuts no page off.
        info.psize = 512;
        info.lorder = 1234;
        DB *raw = dbopen(kShareDb.c_str(), O_CREAT | O_RDWR, 0644, DB_BTREE, &info);
        ASSERT_NE(raw, nullptr);
        // The raw handle only lays down the page size; the records are set through the library's
        // own calls on a second handle.
        raw->close(raw);
        QLIBBDB *db = QLIBCBdbOpen(kShareDb.c_str(), O_RDWR, 0);
        ASSERT_NE(db, nullptr);
        // A mark of 0 says that the file is still in use; a replaced one carries 1.
        ASSERT_EQ(QLIBCBdbDeprecatedSet(db, 0), 0);
        for (const auto &[key, value] : sync) {
            ASSERT_EQ(QLIBCBdbSet(db, key.data(), key.size(), value.data(), value.size()), 0);
        }
        // Closing writes the pages out, so it must come before the size is fixed.
        ASSERT_EQ(QLIBCBdbClose(db), 0);
        ASSERT_EQ(truncate(kShareDb.c_str(), size), 0);
    }

    static void SetMTime(const std::string &path, time_t when)
    {
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    static bool Has(const std::string &name)
    {
        KESTSHARE *share = Get(name);
        KESTShareFree(share);
        return share != nullptr;
    }
};

// What else stands beside smb.conf under its name: a temporary left over.
std::vector<std::string> LeftBesideSmbConf()
{
    std::vector<std::string> left;
    // The closing dot leaves smb.conf itself out of the result.
    const std::string prefix = "smb.conf.";
    DIR *dir = opendir("/usr/kest/etc");
    for (struct dirent *entry; dir != nullptr && (entry = readdir(dir)) != nullptr;) {
        if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0) {
            left.push_back(entry->d_name);
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return left;
}

bool Contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(ShareDb, TheFixtureRegeneratesByteForByteAndAgainFromItself)
{
    ASSERT_EQ(Dump(), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(kest::test::ReadFile(kSmbConf), kRegenerated);
    EXPECT_FALSE(kest::test::Exists(KEST_SMB_CONF_TMP));
    EXPECT_EQ(LeftBesideSmbConf(), std::vector<std::string>{});

    // Built again from what it wrote, the database writes the same file.
    Touch(kSmbConf);
    // The first dump left the database current. Without the touch this one would write from the
    // same records and not read its own output.
    ASSERT_EQ(Dump(), 0);
    EXPECT_EQ(kest::test::ReadFile(kSmbConf), kRegenerated);
    EXPECT_EQ(IntRecord(kShareDb, "#KEST@SYNC@TIME"), MTime(kSmbConf))
        << "the database is current with the file it wrote";
}

TEST_F(ShareDb, WhatIsWrittenIsWhatTestparmReads)
{
    ASSERT_EQ(Dump(), 0);
    TestparmView view = Testparm(kSmbConf);
    ASSERT_EQ(view.status, 0) << view.errors;
    // testparm can complain of a line and still end with 0, so its messages are searched too.
    EXPECT_EQ(view.errors.find("badly formed"), std::string::npos) << view.errors;
    // testparm prints its own spelling: list entries parted by spaces, and writeable=yes as read
    // only = No. Values at Samba's default are left out, which is why Vault's guest ok is not
    // listed. The rows name lines that must be there; others may be.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Data",
         {"comment = \"Everyone's data\"", "guest ok = Yes",
          "invalid users = nobody carol@ldap nobody", "path = /volume1/Data",
          "read list = nobody bob @staff nobody", "read only = No",
          "valid users = nobody bob alice @staff nobody", "write list = nobody alice bob nobody"}},
        {"Secret",
         {"browseable = No", "guest ok = Yes", "path = /volume1/Secret",
          "valid users = nobody alice nobody"}},
        {"Vault", {"browseable = No", "path = /volume1/Vault", "valid users = nobody nobody"}},
        {"printers", {"path = /var/spool/samba", "printable = Yes"}},
    };
    for (const auto &[section, lines] : expected) {
        ASSERT_TRUE(view.sections.count(section)) << section;
        for (const std::string &line : lines) {
            EXPECT_TRUE(Contains(view.sections[section], line)) << section << ": " << line;
        }
    }
}

TEST_F(ShareDb, SharesAreStoredAsThe32BitRecordAndReservedSectionsAsLists)
{
    Build();
    kest::test::BdbDump dump = kest::test::DumpBdb185(kShareDb);
    ASSERT_EQ(dump.status, 0);
    std::vector<std::string> keys;
    for (const auto &[key, value] : dump.records) {
        keys.push_back(key);
        if (key == Z("DATA")) {
            EXPECT_EQ(value, Scrambled(DbValue("DATA"))) << "values are stored scrambled";
        }
    }
    // Keys sort by byte, so # puts the reserved and internal ones before the shares. The two sync
    // keys are stored without the closing NUL that Z adds to the others, and a lookup must use the
    // same form.
    const std::vector<std::string> expected = {
        Z("#GLOBAL"), Z("#KEST@DEPRECATED"), "#KEST@SYNC@STAMP", "#KEST@SYNC@TIME", Z("#PRINTERS"),
        Z("DATA"),    Z("SECRET"),           Z("VAULT")};
    EXPECT_EQ(keys, expected);

    // Texts from byte 56, read list first and the name last.
    const std::string texts = std::string(
        "bob,@staff\0alice,bob\0carol@ldap\0/volume1/Data\0"
        "Everyone's data\0Data\0",
        67);
    const std::string value = DbValue("DATA");
    ASSERT_EQ(value.size(), 4u + 52 + 67);
    struct Field {
        size_t at;
        uint32_t value;
    };
    // Offsets count from byte 4, so 52 means byte 56, the first text. The comment starts 11 + 10 +
    // 11 + 14 = 46 bytes into the texts and is stored as 98. Word 28 is the access type, 32
    // browseable, 36 the ftp bits, 40 the flags and 52 the key length. Word 44 holds the whole
    // size, 123, and word 48 the size without the first four bytes, 119.
    const Field fields[] = {
        {0, 0},        {4, 52 + 62},      {8, 52 + 46},  {12, 52 + 32}, {16, 52 + 21},
        {20, 52 + 11}, {24, 52},          {28, 2},       {32, 1},       {36, 2},
        {40, 0x140},   {44, 4 + 52 + 67}, {48, 52 + 67}, {52, 32},
    };
    for (const Field &field : fields) {
        EXPECT_EQ(Word(value, field.at), field.value) << "offset " << field.at;
    }
    EXPECT_EQ(value.substr(56), texts);
    EXPECT_EQ(TextAt(value, 4), "Data");
    EXPECT_EQ(TextAt(value, 12), "/volume1/Data");

    const std::string secret = DbValue("SECRET");
    EXPECT_EQ(Word(secret, 40), 0x6u) << "decrypted, automatic decryption";
    EXPECT_EQ(Word(secret, 32), 0u);
    EXPECT_EQ(Word(secret, 52), 16u);
    EXPECT_EQ(Word(secret, 28), 1u);
    // 3 is the locked state, which encryption = show gives.
    EXPECT_EQ(Word(DbValue("VAULT"), 40), 0x3u);
    EXPECT_EQ(Word(DbValue("VAULT"), 32), 1u) << "a locked share shown when browsing";
    EXPECT_EQ(Word(DbValue("VAULT"), 28), 4u);

    std::string global = DbValue("#GLOBAL");
    // A reserved section is a packed list: its name first, then its lines trimmed at both ends.
    // The blank line stays as an empty entry, so the dump can put it back.
    PQLIBSZLIST list = QLIBCListDBUnpack(global.data(), global.size());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.push_back(QLIBCSzListItem(list, i));
    }
    QLIBCSzListFree(list);
    EXPECT_EQ(items, (std::vector<std::string>{"global", "workgroup = WORKGROUP", "security = user",
                                               "; a comment kept", ""}));
    EXPECT_EQ(IntRecord(kShareDb, Z("#KEST@DEPRECATED")), 0);
    EXPECT_EQ(IntRecord(kShareDb, "#KEST@SYNC@TIME"), MTime(kSmbConf));
}

TEST_F(ShareDb, TheDatabaseIsReadableByEveryoneAndWritableByRootAlone)
{
    Build();
    struct stat st = {};
    ASSERT_EQ(stat(kShareDb.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Privileges are dropped in a child so that the test process stays root. The child leaves by
    // _exit, which keeps it out of gtest's reporting and clean-up.
    pid_t child = fork();
    if (child == 0) {
        if (seteuid(65534) != 0) {
            _exit(2);
        }
        KESTSHARE *share = nullptr;
        int rc = KESTShareGet("data", &share);
        // rc is tested first, since share may still be null when the lookup fails.
        _exit(rc == 0 && std::string(share->szName) == "Data" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a reader that may not write opens it read-only";
}

TEST_F(ShareDb, AMissingSmallOrOlderDatabaseIsRebuiltAndACurrentOneKept)
{
    struct Case {
        const char *what;
        void (*change)();
        bool rebuilt;
    };
    // smb.conf gains [New] in the same second, or its time moves, or the
    // database file changes; a rebuilt database is another file.
    static const auto rewrite = [] {
        // With the time put back, the modification time alone cannot show the change.
        time_t built = MTime(kSmbConf);
        kest::test::WriteFile(kSmbConf, std::string(kFixture) + "[New]\n\tpath=/volume1/New\n");
        SetMTime(kSmbConf, built);
    };
    // Sizes are tried on both sides of the limit of 8192. Time counts in either direction: a
    // smb.conf older than the recorded time is as much a mismatch as a newer one.
    const Case cases[] = {
        {"missing", [] { unlink(kShareDb.c_str()); }, true},
        {"8191 bytes", [] { SmallDatabase(8191); }, true},
        {"8192 bytes", [] { SmallDatabase(8192); }, false},
        {"one second newer", [] { SetMTime(kSmbConf, MTime(kSmbConf) + 1); }, true},
        {"one second older", [] { SetMTime(kSmbConf, MTime(kSmbConf) - 1); }, true},
        {"rewritten, its time set back", rewrite, true},
        {"untouched", [] {}, false},
    };
    for (const Case &c : cases) {
        WriteConf(kFixture);
        Build();
        c.change();
        // For the missing file stat fails and before stays zero, which no real inode number
        // matches, so the new file counts as another.
        struct stat before = {};
        stat(kShareDb.c_str(), &before);
        KEST_SHARE_DB *db = KESTShareDBOpenDefault();
        ASSERT_NE(db, nullptr) << c.what;
        KESTShareDBClose(db);
        struct stat after = {};
        ASSERT_EQ(stat(kShareDb.c_str(), &after), 0);
        // A rebuild puts a new file under the name, so a changed inode number marks it.
        EXPECT_EQ(after.st_ino != before.st_ino, c.rebuilt) << c.what;
        // The 8192-byte database holds no shares, so Data missing from it proves that it was read
        // as it stands and not rebuilt.
        EXPECT_EQ(Has("Data"), c.change != cases[2].change) << c.what;
        EXPECT_EQ(Has("New"), c.change == rewrite) << c.what;
    }
    EXPECT_TRUE(
        kest::test::LoggedEnding(LOG_ERR, "st_size(/tmp/.db.kestshare.3827)=8191, so rebuild db."));
}

TEST_F(ShareDb, ADatabaseRootDidNotLeaveIsPutAsideAndBuiltFromSmbConf)
{
    // Someone lays a database, current by its records, that points a share
    // at another's folder.
    const std::string share = "[public]\n\tguest ok = yes\n\twriteable = yes\n\tpath = /volume1/";
    const struct {
        const char *what;
        void (*plant)();
        bool kept;  // someone else's, kept for them under a name of its own
    } cases[] = {
        {"another user's file", [] { ASSERT_EQ(chown(kShareDb.c_str(), 65534, 65534), 0); }, true},
        {"root's file others may write", [] { ASSERT_EQ(chmod(kShareDb.c_str(), 0646), 0); },
         false},
        // Written in place, a second name could be any file of root's.
        {"root's file with a second name",
         [] { ASSERT_EQ(link(kShareDb.c_str(), "/tmp/mine.db"), 0); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Files put aside in an earlier round would be counted again below, and a leftover
        // /tmp/mine.db would make link fail.
        kest::test::ClearName(KEST_SHARE_DB_TMP_BASE);
        unlink("/tmp/mine.db");
        WriteConf(share + "private\n");
        Build();
        time_t built = MTime(kSmbConf);
        // The laid database still leads to private while smb.conf leads to public, so the path
        // found below tells which of the two was read.
        kest::test::WriteFile(kSmbConf, share + "public\n");
        SetMTime(kSmbConf, built);
        // The bytes are taken before the plant, which changes owner, mode or link count but no
        // content.
        const std::string laid = kest::test::ReadFile(kShareDb);
        c.plant();

        KESTSHARE *found = Get("public");
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->szPath, "/volume1/public");
        KESTShareFree(found);
        struct stat st = {};
        ASSERT_EQ(lstat(kShareDb.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        // Root's own old file goes; another's stays whole beside the
        // temporaries, and the name was never left free.
        glob_t aside = {};
        // The pattern asks for a dot and exactly six more characters, the form of a name put
        // aside.
        ASSERT_EQ(glob(KEST_SHARE_DB_TMP_BASE ".??????", 0, nullptr, &aside),
                  c.kept ? 0 : GLOB_NOMATCH);
        if (c.kept) {
            ASSERT_EQ(aside.gl_pathc, 1u);
            EXPECT_EQ(kest::test::ReadFile(aside.gl_pathv[0]), laid) << "put aside";
        }
        globfree(&aside);
        // Unchanged content under the second name shows that the new database went into a new file
        // and was not written through the old one.
        if (kest::test::Exists("/tmp/mine.db")) {
            EXPECT_EQ(kest::test::ReadFile("/tmp/mine.db"), laid);
        }
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/.db.kestshare.3827] is not root's own file (owner "
        "65534, mode 0644): put aside as [/tmp/.db.kestshare.tmp.%s]"));
}

TEST_F(ShareDb, AnotherProcesssRebuildReachesAnOpenHandle)
{
    Build();
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    ASSERT_NE(db, nullptr);
    // Held open to be read after the rebuild: a second name would make the
    // file one root no longer takes.
    kest::core::UniqueFd replaced(open(kShareDb.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(replaced.Valid());
    pid_t child = fork();
    if (child == 0) {
        WriteConf(std::string(kFixture) + "[New]\n\tpath=/volume1/New\n");
        KEST_SHARE_DB *own = KESTShareDBOpenDefault();
        _exit(own != nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string old;
    // The descriptor still reaches the replaced file though its name now belongs to the new one.
    // IntRecord takes a path, so the bytes are copied out to a file first.
    ASSERT_TRUE(kest::core::ReadAll(replaced.Get(), &old));
    kest::test::WriteFile("/tmp/replaced.db", old);
    EXPECT_EQ(IntRecord("/tmp/replaced.db", Z("#KEST@DEPRECATED")), 1)
        << "the replaced file is marked";

    // 1 means that the handle was exchanged, which is why its address is passed; the second call
    // finds nothing to do and gives 0.
    EXPECT_EQ(KESTShareDBCheckAndRebuild(&db), 1);
    KESTSHARE *share = nullptr;
    EXPECT_EQ(KESTShareDBGet(db, "new", &share), 0) << "the handle reads the new file";
    KESTShareFree(share);
    EXPECT_EQ(KESTShareDBCheckAndRebuild(&db), 0);
    KESTShareDBClose(db);
}

TEST_F(ShareDb, SectionsThatCannotBeStoredAreLeftOutAndTheRestStored)
{
    // Notes, Semi and Junk each have a line that is neither a pair nor blank; a comment line
    // counts as such in a share, unlike in [global]. Blank lines in Music do no harm. The name in
    // [Bad]] runs to the last bracket and is Bad], which is refused.
    WriteConf(
        "[Data]\n\tpath=/volume1/Data\n\tcomment=first\n"
        "[DATA]\n\tpath=/volume1/DATA\n"
        "[Notes]\n\tpath=/volume1/Notes\n\t# path=/volume1/Other\n"
        "[Music]\n\tpath=/volume1/Music\n\n\t  \n"
        "[Junk]\n\tpath=/volume1/Junk\n\tno pair here\n"
        "[Bad]]\n\tpath=/volume1/Bad\n"
        "[Semi]\n\t;path=/x\n"
        "[Last]\n\tpath=/volume1/Last\n");
    Build();
    EXPECT_EQ(DbKeys(),
              (std::vector<std::string>{Z("#KEST@DEPRECATED"), "#KEST@SYNC@STAMP",
                                        "#KEST@SYNC@TIME", Z("DATA"), Z("LAST"), Z("MUSIC")}));
    // Two names that differ in case are one share to smb.conf: under the
    // first name, the later section's keys in place of the earlier's.
    KESTSHARE *share = Get("DATA");
    ASSERT_NE(share, nullptr);
    EXPECT_STREQ(share->szName, "Data");
    EXPECT_STREQ(share->szComment, "first");
    EXPECT_STREQ(share->szPath, "/volume1/DATA");
    KESTShareFree(share);
    EXPECT_FALSE(kest::test::LoggedWith(LOG_ERR, "kesterr=0x1300"));
    // These three fail over their section's lines, Bad] when its record is made, so the messages
    // differ.
    for (const char *left : {"[Notes]", "[Junk]", "[Semi]"}) {
        EXPECT_TRUE(kest::test::LoggedWith(
            LOG_ERR, std::string("Failed to set section data. section") + left))
            << left;
    }
    EXPECT_TRUE(
        kest::test::LoggedWith(LOG_ERR, "ShareAllocFromConf [Bad]] failed. kesterr=0x1200"));
}

// Sections that smb.conf takes for one (names that differ in case, a
// reserved one twice) are stored as it takes them: what testparm reads of
// the file regenerated from the database is what it read of the original.
TEST_F(ShareDb, SectionsOfOneNameAreStoredAsSmbConfTakesThem)
{
    // Later sections add to the first and win where keys repeat: write list ends as bob and server
    // string as second, while path and comment come from [Data] and read list from [DATA].
    const std::string original =
        "[global]\n\tworkgroup = TEAM\n\tserver string = first\n"
        "[Data]\n\tpath = /volume1/Data\n\tcomment = team data\n\twrite list = alice\n"
        "[Other]\n\tpath = /volume1/Other\n"
        "[data]\n\tbrowseable = no\n\twrite list = bob\n"
        "[GLOBAL]\n\tserver string = second\n\tnetbios name = KEST\n"
        "[DATA]\n\tread list = alice\n";
    WriteConf(original);
    // This reading must come before the dump, which replaces the file.
    const TestparmView before = Testparm(kSmbConf);
    ASSERT_EQ(before.status, 0) << before.errors;
    ASSERT_EQ(Dump(), 0) << std::hex << QLIBCErrGet();
    const TestparmView after = Testparm(kSmbConf);
    ASSERT_EQ(after.status, 0) << after.errors;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"global", {"server string = second", "netbios name = KEST", "workgroup = TEAM"}},
        {"Data",
         {"browseable = No", "comment = \"team data\"", "path = /volume1/Data",
          "read list = nobody alice nobody", "write list = nobody bob nobody"}},
    };
    for (const auto &[section, lines] : expected) {
        ASSERT_TRUE(after.sections.count(section)) << section;
        for (const std::string &line : lines) {
            EXPECT_TRUE(Contains(after.sections.at(section), line)) << section << ": " << line;
        }
    }
    // The original has its comment without quotes and the dump writes them, so the two views
    // differ in that line.
    for (const char *line : {"browseable = No", "path = /volume1/Data", "comment = team data"}) {
        EXPECT_TRUE(Contains(before.sections.at("Data"), line)) << "the original: " << line;
    }
    EXPECT_FALSE(after.sections.count("data") || after.sections.count("DATA"));
    EXPECT_FALSE(kest::test::LoggedWith(LOG_ERR, "kesterr=0x1300"));
}

TEST_F(ShareDb, AFailedRenameLeavesSmbConfAsItWas)
{
    Build();
    const std::string before = kest::test::ReadFile(kSmbConf);
    // smb.conf is a mount point now: nothing can be renamed onto it.
    kest::test::WriteFile("/tmp/bound.conf", before);
    // Linux refuses a rename onto a mount point, even for root, so the dump fails at its last
    // step, with the temporary already written.
    ASSERT_EQ(mount("/tmp/bound.conf", kSmbConf.c_str(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(Dump(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_RENAME_FAILED);
    EXPECT_EQ(kest::test::ReadFile(kSmbConf), before);
    EXPECT_FALSE(kest::test::Exists(KEST_SMB_CONF_TMP));
    EXPECT_EQ(LeftBesideSmbConf(), std::vector<std::string>{});
    // Left mounted, smb.conf could not be replaced by whatever runs next.
    umount(kSmbConf.c_str());
}

TEST_F(ShareDb, AFileInTheWayOfTheNewSmbConfIsNeitherWrittenNorFollowed)
{
    Build();
    // Another name of a file that is not smb.conf's to write, where a
    // writer that used one fixed name would open it.
    kest::test::WriteFile("/usr/kest/etc/other.conf", "not smb.conf\n");
    // A hard link is used because refusing symbolic links would be no help against it: writing to
    // either name changes the one file.
    ASSERT_EQ(link("/usr/kest/etc/other.conf", KEST_SMB_CONF_TMP), 0);
    ASSERT_EQ(Dump(), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(kest::test::ReadFile("/usr/kest/etc/other.conf"), "not smb.conf\n");
    EXPECT_EQ(kest::test::ReadFile(kSmbConf), kRegenerated);
}

TEST_F(ShareDb, ARecordThatWouldAddLinesLeavesSmbConfAsItWas)
{
    Build();
    const std::string before = kest::test::ReadFile(kSmbConf);
    struct Case {
        const char *what;
        size_t word;  // the text to spoil
        char byte;
    };
    // A newline or CR would begin a new line of smb.conf. A closing backslash would join the next
    // line to the path, as Samba reads it as a continuation.
    const Case cases[] = {
        {"newline in the comment", 8, '\n'},
        {"CR in the path", 12, '\r'},
        {"backslash ending the path", 12, '\\'},
    };
    for (const Case &c : cases) {
        std::string value = DbValue("DATA");
        size_t at = 4 + Word(value, c.word);
        size_t end = value.find('\0', at);
        // One byte is exchanged and none added, so the stored offsets stay true. The path of Data
        // covers bytes 88 to 100: the CR goes to 91 and the backslash to 100, the last before the
        // NUL.
        value[c.byte == '\\' ? end - 1 : at + 3] = c.byte;
        QLIBBDB *db = QLIBCBdbOpen(kShareDb.c_str(), O_RDWR, 0);
        ASSERT_NE(db, nullptr);
        // The record goes in below KESTShareDBSet, which would check the path. The size of 5
        // counts the NUL in the key.
        ASSERT_EQ(QLIBCBdbSet(db, Z("DATA").data(), 5, value.data(), value.size()), 0);
        QLIBCBdbClose(db);
        EXPECT_EQ(Dump(), -1) << c.what;
        EXPECT_EQ(kest::test::ReadFile(kSmbConf), before) << c.what;
        EXPECT_FALSE(kest::test::Exists(KEST_SMB_CONF_TMP)) << c.what;
        EXPECT_EQ(LeftBesideSmbConf(), std::vector<std::string>{}) << c.what;
        // The touch makes the database outdated, and the rebuild from the unchanged smb.conf gives
        // the next round an unspoiled Data record.
        Touch(kSmbConf);
        Build();
    }
}

TEST_F(ShareDb, AChangedShareIsStoredBeforeItsOldKeyGoes)
{
    Build();
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    ASSERT_NE(db, nullptr);
    KESTSHARE *share = nullptr;
    ASSERT_EQ(KESTShareDBGet(db, "Data", &share), 0);

    // A copy that is refused keeps the old key.
    share->szPath[0] = 'v';
    share->szName[0] = 'N';
    EXPECT_EQ(KESTShareDBSet(db, "Data", share), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_ON_VOLUME);
    // This call is given the stored upper-case key, with a length that leaves out the NUL.
    EXPECT_EQ(KESTShareDBCheckExists(db, "DATA", 4), 1);
    EXPECT_EQ(KESTShareDBCheckExists(db, "NATA", 4), 0);

    share->szPath[0] = '/';
    // Without an old name the call adds a share, and refuses a name that is there already.
    EXPECT_EQ(KESTShareDBSet(db, nullptr, share), 0) << "a new name";
    EXPECT_EQ(KESTShareDBSet(db, nullptr, share), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_SHARE_DB_SET);
    share->szName[0] = 'M';
    EXPECT_EQ(KESTShareDBSet(db, "Nata", share), 0) << "a rename";
    EXPECT_EQ(KESTShareDBCheckExists(db, "NATA", 4), 0);
    EXPECT_EQ(KESTShareDBCheckExists(db, "MATA", 4), 1);
    share->szName[1] = 'A';
    // mata and MAta share the key MATA. Removing the old key after storing would delete the record
    // just written.
    EXPECT_EQ(KESTShareDBSet(db, "mata", share), 0) << "only the case changes: one key";
    KESTSHARE *read = nullptr;
    ASSERT_EQ(KESTShareDBGet(db, "mata", &read), 0);
    EXPECT_STREQ(read->szName, "MAta");
    EXPECT_EQ(KESTShareDBDelete(db, "MATA"), 0);
    EXPECT_EQ(KESTShareDBGet(db, "mata", &read), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(KESTShareDBCheckExists(db, "DATA", 4), 1);
    KESTShareFree(read);
    KESTShareFree(share);
    KESTShareDBClose(db);
}

TEST_F(ShareDb, AForbiddenShareKeepsItsRealListUnderForbidden)
{
    Build();
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    ASSERT_NE(db, nullptr);
    KESTSHARE *share = nullptr;
    ASSERT_EQ(KESTShareDBGet(db, "Data", &share), 0);
    // The flag is set on the record and szInvalidUsers still holds the real list. The dump writes
    // that list under forbidden and puts @users in invalid users to shut the group out.
    share->flags |= KEST_SHARE_FORBIDDEN;
    ASSERT_EQ(KESTShareDBSet(db, "Data", share), 0);
    ASSERT_EQ(KESTShareDBDump(db), 0);
    KESTShareDBClose(db);
    std::string conf = kest::test::ReadFile(kSmbConf);
    EXPECT_NE(
        conf.find(
            "[Data]\n\tforbidden=nobody,carol@ldap,nobody\n\tinvalid users=nobody,@users,nobody\n"),
        std::string::npos)
        << conf;
    Touch(kSmbConf);
    // The touch makes this read come from the file. forbidden fills szInvalidUsers again in place
    // of @users, and the flag itself does not survive the round trip.
    KESTSHARE *back = Get("Data");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->szInvalidUsers, "carol@ldap");
    EXPECT_EQ(back->flags & KEST_SHARE_FORBIDDEN, 0u);
    KESTShareFree(back);
    KESTShareFree(share);
}

TEST_F(ShareDb, EnumerationRunsItsOperationsAroundTheWalk)
{
    Build();
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    ASSERT_NE(db, nullptr);
    // Static, because the functions of a local struct cannot use the test's own locals. It is
    // cleared since it outlives the test and would carry over into a repeated run.
    static std::vector<std::string> calls;
    calls.clear();
    struct Ops {
        static int Start(const KEST_SHARE_DB_ENUM_OPS *, void *arg)
        {
            calls.push_back("start");
            // The caller's argument decides: 0 lets the walk begin, 1 stops it.
            return *static_cast<int *>(arg);
        }
        static int Filter(const KEST_SHARE_DB_ENUM_OPS *, const KESTSHARE *share, void *)
        {
            calls.push_back(share->szName);
            // -1 leaves the share out and the walk goes on; 0 takes it.
            return share->szName[0] == 'S' ? -1 : 0;
        }
        static void Finish(const KEST_SHARE_DB_ENUM_OPS *) { calls.push_back("finish"); }
    };
    const KEST_SHARE_DB_ENUM_OPS ops = {Ops::Start, Ops::Filter, Ops::Finish};
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    int go = 0;
    // The result counts the names taken: three are walked in key order and Secret is filtered out,
    // which leaves Data and Vault.
    EXPECT_EQ(KESTShareDBEnum(db, &list, &ops, &go, nullptr), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "Data", "Secret", "Vault", "finish"}));
    EXPECT_STREQ(QLIBCSzListItem(list, 1), "Vault");
    calls.clear();
    int stop = 1;
    // Finish runs even when Start refuses, so it must cope with a Start that did not succeed.
    EXPECT_EQ(KESTShareDBEnum(db, &list, &ops, &stop, nullptr), -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "finish"}));
    const KEST_SHARE_DB_ENUM_OPS halfOps = {Ops::Start, Ops::Filter, nullptr};
    // Operations without Finish are refused as a whole, and the list keeps the two names from the
    // first walk.
    EXPECT_EQ(KESTShareDBEnum(db, &list, &halfOps, &go, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCSzListCount(list), 2);
    QLIBCSzListFree(list);
    KESTShareDBClose(db);
}

TEST_F(ShareDb, AnotherPathIsBuiltOnceAndTheTemporaryNameFollowsNoLink)
{
    KEST_SHARE_DB *db = nullptr;
    // 1 reports that the file was new and has been filled from smb.conf; the 0 below, that it was
    // there and current.
    EXPECT_EQ(KESTShareDBOpen(&db, "/tmp/other.db"), 1) << "created and built";
    KESTSHARE *share = nullptr;
    EXPECT_EQ(KESTShareDBGet(db, "secret", &share), 0);
    EXPECT_EQ(KESTShareDBOpen(&db, "/tmp/other.db"), 0) << "the handle is replaced";
    EXPECT_EQ(KESTShareDBGet(db, "vault", &share), 0);
    KESTShareFree(share);
    KESTShareDBClose(db);
    EXPECT_FALSE(kest::test::Exists(kShareDb)) << "the live database is not touched";

    // The temporary's name was once fixed: a link laid there in advance is
    // neither followed nor taken.
    const std::string temp = std::string(KEST_SHARE_DB_TMP_BASE) + "." + std::to_string(getpid());
    kest::test::WriteFile("/tmp/victim", "untouched\n");
    ASSERT_EQ(symlink("/tmp/victim", temp.c_str()), 0);
    EXPECT_EQ(KESTShareDBRebuild(), 0);
    EXPECT_EQ(kest::test::ReadFile("/tmp/victim"), "untouched\n");
    struct stat st = {};
    // lstat looks at the link itself: still there and still a link, so the rebuild neither
    // replaced nor removed it.
    EXPECT_TRUE(lstat(temp.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(kest::test::RootLeftovers(KEST_SHARE_DB_TMP_BASE), std::vector<std::string>{});
    EXPECT_TRUE(Has("Data"));
}

// The build on its own, for any stream of smb.conf's form: what comes before
// the first section is left, the section the stream ends in is stored, and the
// stream's modification time becomes the sync time.
TEST_F(ShareDb, ABuildFillsAHandleFromAStreamAndTakesItsTime)
{
    // With smb.conf empty, opening stores no shares, so what is found later came from the stream.
    WriteConf("");
    KEST_SHARE_DB *db = nullptr;
    ASSERT_EQ(KESTShareDBOpen(&db, "/tmp/built.db"), 1);
    const std::string source = "/tmp/source.conf";
    // The text ends without a newline, so Last is stored by reaching the end of the stream and not
    // by a following section.
    kest::test::WriteFile(source,
                          "path = /volume1/Before\n[global]\n\tworkgroup = W\n"
                          "[Music]\n\tpath = /volume1/Music\n[Last]\n\tpath=/volume1/Last");
    // A fixed time in the past cannot be mistaken for that of the smb.conf just written or of the
    // build.
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    FILE *stream = fopen(source.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(KESTShareDBBuild(stream, db), 0);
    fclose(stream);
    int synced = 0;
    EXPECT_EQ(QLIBIBdbConfSyncTimeGet(db->pDb, &synced), 0);
    EXPECT_EQ(synced, 1700000000);
    for (const char *name : {"Music", "Last"}) {
        KESTSHARE *share = nullptr;
        ASSERT_EQ(KESTShareDBGet(db, name, &share), 0) << name;
        EXPECT_EQ(std::string(share->szPath), std::string("/volume1/") + name);
        KESTShareFree(share);
    }
    KESTSHARE *none = nullptr;
    EXPECT_EQ(KESTShareDBGet(db, "global", &none), -1) << "a reserved section is no share";

    // A stream that has no file behind it has no time to give.
    char text[] = "[Other]\n\tpath=/volume1/Other\n";
    // fmemopen gives a stream without a file descriptor, so fstat has nothing to ask.
    FILE *memory = fmemopen(text, strlen(text), "r");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(KESTShareDBBuild(memory, db), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_STAT_FAILED);
    EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, "fstat() failed!!"));
    fclose(memory);

    EXPECT_EQ(KESTShareDBBuild(nullptr, db), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTShareDBClose(db);
    EXPECT_FALSE(kest::test::Exists(kShareDb)) << "the live database is not touched";
}

TEST_F(ShareDb, ABuildAsksTheDomainOnceForAllItsLists)
{
    // The account databases are built first: their own build cleans lists.
    ASSERT_EQ(KESTShareDBRebuild(), 0);
    // Made after the first rebuild, the doubles record the calls of the second alone.
    kest::test::ServicesDoubles doubles;
    // KESTShareDBRebuild builds even when the database is current; an open would keep it, and
    // there would be no calls to count.
    ASSERT_EQ(KESTShareDBRebuild(), 0);
    const std::vector<std::string> &calls = doubles.Calls();
    // The fixture has four lists, three in Data and one in Secret, so a query for each list would
    // show as more than one call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "WINIQuery1"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "WINIBdbIsNeedToRebuild"), 2)
        << "the group and the user cache, once each";
}
