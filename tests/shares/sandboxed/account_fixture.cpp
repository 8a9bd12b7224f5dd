/*
 * Lays down a known set of account sources before a test and reads the databases built from them
 * as raw records. SetUp gives the sources one fixed modification time; Rewrite and Touch then draw
 * later times from a counter in the fixture, so a change shows even within the same second. The
 * record readers open a database read-only for a single lookup and turn a failure into a value a
 * test can compare. TearDown puts back the clock hooks, which are globals and would otherwise
 * carry over into the next test.
 */
#include "account_fixture.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_stamp.h"
#include "qlib_bdb.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

namespace kest::test {

namespace {

void SetTime(const std::string &path, time_t when)
{
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace

// The group tests rely on the odd entries: staff lists alice in two spellings, nobody, and ghost,
// who has no passwd line, and its built record is expected to keep alice alone. Tests also append
// lines to these texts, so each must end in a newline.
const std::map<std::string, std::string> kAccountFiles = {
    {"/etc/passwd",
     "root:x:0:0:root:/root:/bin/sh\n"
     "# the appliance's own accounts\n"
     "alice:x:1026:100:Alice;, Smith;;:/var/services/homes/alice:/sbin/nologin\n"
     "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n"
     "short:x\n"
     "nobody:x:65534:65534:nobody:/nonexistent:/sbin/nologin\n"
     "DOM\\bob:x:200001:200000:domain bob:/:/sbin/nologin\n"
     "carol@ldap:x:300001:300000:ldap carol:/:/sbin/nologin\n"},
    {"/etc/shadow",
     "root:*:18000:0:99999:7:::\n"
     "alice:$1$alice$AAAAAAAAAAAAAAAAAAAAA.:18000:0:99999:7::20000:\n"
     "bob:$1$bob$BBBBBBBBBBBBBBBBBBBBBB.:18000:5:5:7:::\n"
     "nobody:*:18000::::::\n"
     "DOM\\bob:$1$dom$DDDDDDDDDDDDDDDDDDDDDD.:0:10:99999:7::19000:\n"
     "carol@ldap:$1$carol$CCCCCCCCCCCCCCCCCCCCC.:18995:10:99999:7:::\n"},
    {"/etc/kestuser.conf",
     "#$_@UID__INDEX@_$1030$\n"
     "alice:3:quota=10G\n"
     "bob:0\n"},
    {"/etc/kestappprivilege.conf",
     "# application privileges\n"
     "alice:webdav:file;,station:audio\n"},
    {"/usr/kest/etc/private/smbpasswd",
     "alice:1026:0123456789ABCDEF0123456789ABCDEF:FEDCBA9876543210FEDCBA9876543210:[U          ]:LCT-5F5E1000:\n"
     "bob:1027:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:00112233445566778899AABBCCDDEEFF:[U          ]:LCT-5F5E1000:\n"},
    {"/etc/group",
     "#$_@GID__INDEX@_$70000$\n"
     "users:x:100:alice,bob\n"
     "staff:x:1000:alice,ALICE,nobody,ghost\n"
     "nogroup:x:65534:\n"},
    {"/etc/group_desc",
     "users:Every user\n"
     "staff:The staff\n"},
};

void AccountTest::SetUp()
{
    for (const auto &[path, content] : kAccountFiles) {
        WriteFile(path, content, path == "/etc/shadow" ? 0600 : 0644);
        // The time has to be set after the write, since writing stamps the file with the present.
        SetTime(path, kSourceTime);
    }
    InstallStandIn("/usr/kest/bin/kestlogset1", "exit 0");
    QLIBCErrSetCode(0);
}

void AccountTest::TearDown()
{
    unsetenv("USERNAME");
    // A test's own clock or pause ends with it.
    kest::core::clockNow = realClock_;
    kest::core::clockPause = realPause_;
}

void AccountTest::Rewrite(const std::string &path, const std::string &content)
{
    WriteFile(path, content, path == "/etc/shadow" ? 0600 : 0644);
    Touch(path);
}

void AccountTest::Touch(const std::string &path)
{
    // The first change in a test gets 1600001000, the next 1600001001, so no two share a time and
    // all are later than the initial one.
    SetTime(path, nextTime_++);
}

void AccountTest::WaitATickAfterChange(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    struct stat st = {};
    ASSERT_EQ(fstat(fd, &st), 0);
    const int64_t tick = kest::core::StampTickNanos(fd, st);
    close(fd);
    // The change time is used because the kernel sets it itself; the modification time is the
    // invented one from SetTime. With a change at 5.000 s and a tick of 4 ms, the loop ends once
    // the clock is past 5.004 s.
    const int64_t changed = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    for (;;) {
        const struct timespec now = kest::core::StampClockNow();
        if (now.tv_sec * 1000000000LL + now.tv_nsec > changed + tick) {
            return;
        }
        usleep(1000);
    }
}

ino_t AccountTest::Inode(const std::string &path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The key is looked up by its exact bytes, so a key stored with a NUL must be passed through Z. A
// record that is not four bytes long also gives -1.
long long AccountTest::IntRecord(const std::string &path, const std::string &key)
{
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    if (db == nullptr) {
        return -1;
    }
    void *data = nullptr;
    size_t size = 0;
    long long value = -1;
    if (QLIBCBdbGet(db, key.data(), key.size(), &data, &size) == 0 && size == 4) {
        const auto *b = static_cast<const unsigned char *>(data);
        // Little-endian: 70 11 01 00 reads as 70000. The top byte is widened before its shift, so
        // FF FF FF FF gives 4294967295 and cannot be mistaken for the -1 of a failure.
        value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<long long>(b[3]) << 24;
    }
    QLIBCBdbFree(data);
    QLIBCBdbClose(db);
    return value;
}

std::string AccountTest::TextRecord(const std::string &path, const std::string &key)
{
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    if (db == nullptr) {
        return "<no database>";
    }
    void *data = nullptr;
    size_t size = 0;
    std::string value = "<absent>";
    // Unlike IntRecord, this counts the terminating NUL into the key. The value keeps its own
    // stored NUL, so it is compared with Z(text).
    if (QLIBCBdbGet(db, key.c_str(), key.size() + 1, &data, &size) == 0) {
        value.assign(static_cast<const char *>(data), size);
    }
    QLIBCBdbFree(data);
    QLIBCBdbClose(db);
    return value;
}

std::string AccountTest::Scrambled(const std::string &plain)
{
    DBT dbt = {const_cast<char *>(plain.data()), plain.size()};
    std::string out(plain.size(), '\0');
    size_t size = out.size();
    EXPECT_EQ(QLIBCBdbDbtEncode(&dbt, out.data(), &size), 0);
    return out;
}

std::string AccountTest::Le32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

bool LoggedEnding(int priority, const std::string &end)
{
    for (const std::string &text : SyslogTexts(priority)) {
        // The length is checked first because the unsigned subtraction would wrap for a text
        // shorter than the ending.
        if (text.size() >= end.size() &&
            text.compare(text.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::test
