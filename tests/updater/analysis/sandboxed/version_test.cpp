/*
 * Checks the two readers that turn version files into a UPDT_VERSION_INFO, and the rules that
 * compare two such records. UPDTReadPatchVersion reads a package's VERSION file,
 * UPDTReadSysVersion the defaults under a system root; both return 0, or -1 with a reason in the
 * code argument. UPDTCheckVersion then takes the installed and the package record and answers the
 * same way, adding a message for the user when an intermediate version is required. The failure
 * tests start from valid data and spoil one thing at a time, so a code can be traced to its cause.
 */
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "updater/sandboxed/updater_fixture.h"
#include "updt_version.h"

using namespace kest::test;

namespace {

const char kPackage[] = "/tmp/pkg";

TEST(PackageVersion, FillsTheRecord)
{
    PackageKeys keys = NewerPackage();
    keys["unique"] = "KS-412";
    // A minor version above 99 shows how the combined number is made: the major version times 100
    // plus the remainder of the minor by 100, so 4 and 112 give 400 + 12 = 412, while info.minor
    // keeps 112.
    keys["minorversion"] = "112";
    keys["buildphase"] = "5";
    keys["extractsize"] = "5000000000";  // beyond 32 bits
    // A negative size is passed on as it is, not refused.
    keys["packageextractsize"] = "-3";
    WritePackage(kPackage, keys);

    UPDT_VERSION_INFO info;
    int code = 0;
    ASSERT_EQ(UPDTReadPatchVersion(kPackage, &info, &code), 0);
    EXPECT_STREQ(info.szUnique, "KS-412");
    EXPECT_EQ(info.major, 4);
    EXPECT_EQ(info.minor, 112);
    EXPECT_EQ(info.version, 412);
    EXPECT_EQ(info.buildPhase, 5);
    EXPECT_EQ(info.build, 3300);
    EXPECT_EQ(info.extractSize, 5000000000LL);
    EXPECT_EQ(info.packageExtractSize, -3);
    EXPECT_EQ(info.indexdbExtractSize, 10);
}

TEST(PackageVersion, RefusesWhatItCannotRead)
{
    // A missing model has a code of its own, 9; the other rows share 7 and are told apart by their
    // log line. A null line means that no log is checked. The last row combines major 0 with the
    // package's own minor 2, so its version is 0 * 100 + 2 = 2.
    struct {
        const char *name;
        const char *key;
        const char *value;
        int code;
        const char *line;
    } cases[] = {
        {"no model", "unique", kAbsent, 9, nullptr},
        {"no major version", "majorversion", kAbsent, 7,
         "version_fields.cpp:%d Fail to read new major version"},
        {"no minor version", "minorversion", kAbsent, 7,
         "version_fields.cpp:%d Fail to read new minor version"},
        {"no build phase", "buildphase", kAbsent, 7,
         "version_fields.cpp:%d Fail to read new build phase"},
        {"no build", "buildnumber", kAbsent, 7,
         "version_fields.cpp:%d Fail to read new build number"},
        // Cut to its buffer it would read 12345678, far newer than any system.
        {"build too long", "buildnumber", "123456789", 7,
         "version_fields.cpp:%d Fail to read new build number"},
        {"no patch size", "extractsize", kAbsent, 7,
         "version_fields.cpp:%d Fail to get patch size"},
        {"no package size", "packageextractsize", kAbsent, 7,
         "version_fields.cpp:%d Fail to get package size"},
        {"no index size", "indexdbextractsize", kAbsent, 7,
         "version_fields.cpp:%d Fail to get indexdb size"},
        {"build 0", "buildnumber", "0", 7,
         "read_patch_version.cpp:%d bad buildnumber or version of patch in [/tmp/pkg/VERSION]: 0, 4, 2"},
        {"version 0.99", "majorversion", "0", 7,
         "read_patch_version.cpp:%d bad buildnumber or version of patch in [/tmp/pkg/VERSION]: 3300, 0, 2"},
    };
    for (const auto &c : cases) {
        PackageKeys keys = NewerPackage();
        // Replaces one key of an otherwise valid package.
        keys[c.key] = c.value;
        WritePackage(kPackage, keys);
        UPDT_VERSION_INFO info;
        // Reset for each row, so a code left from the row before cannot satisfy the check.
        int code = 0;
        EXPECT_EQ(UPDTReadPatchVersion(kPackage, &info, &code), -1) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        if (c.line) {
            EXPECT_TRUE(SyslogLike(LOG_ERR, c.line)) << c.name;
        }
    }
}

TEST(PackageVersion, NeedsANonEmptyOwnerReadableFile)
{
    // Mode 0244 leaves the file readable to group and others but not to its owner.
    struct {
        const char *name;
        std::string content;
        unsigned mode;
    } cases[] = {
        {"empty", "", 0644},
        {"not owner-readable", "majorversion=4\n", 0244},
    };
    for (const auto &c : cases) {
        WriteFile("/tmp/pkg/VERSION", c.content, c.mode);
        UPDT_VERSION_INFO info;
        int code = 0;
        EXPECT_EQ(UPDTReadPatchVersion(kPackage, &info, &code), -1) << c.name;
        EXPECT_EQ(code, 7) << c.name;
    }
    // A link at the name, whatever it leads to: not the package's file.
    WritePackage("/tmp/elsewhere", NewerPackage());
    // The loop left a regular file at this name, and symlink fails on a name that exists. The link
    // leads to a valid VERSION, so the refusal is due to the link and not to the content.
    ASSERT_EQ(unlink("/tmp/pkg/VERSION"), 0);
    ASSERT_EQ(symlink("/tmp/elsewhere/VERSION", "/tmp/pkg/VERSION"), 0);
    {
        UPDT_VERSION_INFO info;
        int code = 0;
        EXPECT_EQ(UPDTReadPatchVersion(kPackage, &info, &code), -1);
        EXPECT_EQ(code, 7);
    }
    int code = 0;
    UPDT_VERSION_INFO info;
    EXPECT_EQ(UPDTReadPatchVersion("/tmp/none", &info, &code), -1);
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "read_patch_version.cpp:%d the file [/tmp/none/VERSION]"));

    // A null path returns -1 but leaves the code alone, so a caller cannot rely on the code alone
    // to notice a failure.
    code = 0;
    EXPECT_EQ(UPDTReadPatchVersion(nullptr, &info, &code), -1);
    EXPECT_EQ(code, 0);
}

TEST(SystemVersion, ReadsTheDefaultsUnderARoot)
{
    SystemVersion version;
    // With major version 4 this gives 4 * 100 - 7 = 393, since -7 % 100 is -7 in C++.
    version.minor = "-7";
    WriteSystem("/tmpRoot", version);
    UPDT_VERSION_INFO info;
    int code = 0;
    ASSERT_EQ(UPDTReadSysVersion("/tmpRoot", &info, &code), 0);
    EXPECT_STREQ(info.szUnique, "KS-412");
    EXPECT_EQ(info.version, 393);  // the remainder keeps the minor version's sign
    EXPECT_EQ(info.build, 3202);

    // The initializers fill SystemVersion in order from the model, and fields left out keep their
    // defaults: the last row names no build, yet its log line shows 3202. The model comes from
    // kestinfo.conf and the numbers from VERSION, both in etc.defaults under the given root. A
    // major version of five digits is refused, not cut.
    struct {
        const char *name;
        SystemVersion version;
        int code;
        const char *line;
    } cases[] = {
        {"no model",
         {kAbsent},
         8,
         "version_fields.cpp:%d fail to read company in /tmpRoot/etc.defaults/kestinfo.conf"},
        {"no major",
         {"KS-412", kAbsent},
         6,
         "version_fields.cpp:%d fail to read major version in /tmpRoot/etc.defaults/VERSION"},
        {"major too long",
         {"KS-412", "12345"},
         6,
         "version_fields.cpp:%d fail to read major version in /tmpRoot/etc.defaults/VERSION"},
        {"no build",
         {"KS-412", "4", "1", "0", kAbsent},
         6,
         "version_fields.cpp:%d fail to read buildnumber in /tmpRoot/etc.defaults/VERSION"},
        {"version 0.50",
         {"KS-412", "0", "50"},
         6,
         "read_sys_version.cpp:%d bad buildnumber or version of system in [/tmpRoot]: 3202, 0, 50"},
    };
    for (const auto &c : cases) {
        WriteSystem("/tmpRoot", c.version);
        code = 0;
        EXPECT_EQ(UPDTReadSysVersion("/tmpRoot", &info, &code), -1) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_TRUE(SyslogLike(LOG_ERR, c.line)) << c.name;
    }
}

// Makes a record without any file. The minor version is added whole, without the readers'
// remainder, so it must stay below 100 to match what they produce: 3 and 99 give 399.
UPDT_VERSION_INFO Version(int major, int minor, int build)
{
    UPDT_VERSION_INFO info = {};
    info.major = major;
    info.minor = minor;
    info.version = major * 100 + minor;
    info.build = build;
    return info;
}

TEST(VersionRules, PackageMustBeNewerAndNotSkipARequiredVersion)
{
    // The build number alone decides what is newer: 4.1 to 4.2 with build 3202 on both sides is
    // refused with 10 unless equalAllowed is set, and 3203 to 3202 is refused even then. Major
    // version 1 on either side gives 13. Version 200 must go through 2.2 first, 201 and 399
    // through 4.0; netInstall lifts that requirement, as the last row shows.
    struct {
        const char *name;
        UPDT_VERSION_INFO installed;
        UPDT_VERSION_INFO package;
        int netInstall;
        int equalAllowed;
        int result;
        int code;
        const char *message;
    } cases[] = {
        {"newer", Version(4, 0, 3202), Version(4, 2, 3300), 0, 0, 0, 0, ""},
        {"equal", Version(4, 1, 3202), Version(4, 2, 3202), 0, 0, -1, 10, ""},
        {"equal allowed", Version(4, 1, 3202), Version(4, 2, 3202), 1, 1, 0, 0, ""},
        {"older allowed", Version(4, 1, 3203), Version(4, 2, 3202), 1, 1, -1, 10, ""},
        {"system major 1", Version(1, 9, 100), Version(4, 2, 3300), 1, 0, -1, 13, ""},
        {"package major 1", Version(4, 1, 3202), Version(1, 2, 3300), 0, 0, -1, 13, ""},
        {"2.00", Version(2, 0, 1000), Version(4, 2, 3300), 0, 0, -1, 20,
         "extramsg=\"Please upgrade to VXM 2.2 first.\"\n"},
        {"2.01", Version(2, 1, 1000), Version(4, 2, 3300), 0, 0, -1, 20,
         "extramsg=\"Please upgrade to VXM 4.0 first.\"\n"},
        {"3.99", Version(3, 99, 1000), Version(4, 2, 3300), 0, 0, -1, 20,
         "extramsg=\"Please upgrade to VXM 4.0 first.\"\n"},
        {"2.00 from the installer", Version(2, 0, 1000), Version(4, 2, 3300), 1, 0, 0, 0, ""},
    };
    for (const auto &c : cases) {
        // Emptied first, so the message of an earlier row cannot linger. Refusals with 10 or 13
        // must leave it empty.
        WriteFile("/tmp/update.message", "");
        int code = 0;
        EXPECT_EQ(UPDTCheckVersion(&c.installed, &c.package, c.netInstall, c.equalAllowed, &code),
                  c.result)
            << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(Message(), c.message) << c.name;
    }
    // The log is checked once for the whole table: these lines come from the rows with equal
    // builds, system major 1 and version 3.99.
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "check_version.cpp:%d orgBuildNumber = 3202, newBuildNumber=3202"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "check_version.cpp:%d orgMajorVersion=1, patch version: 4"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "check_version.cpp:%d orgVXMVersion=399"));
}

}  // namespace
