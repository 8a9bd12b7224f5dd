// What a share change leaves of smb.conf: the section of the share it
// changes written anew, every other byte as it was, the sections the share
// database never took among them.

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_mresult.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"

using kest::test::ReadFile;
using kest::test::WriteFile;
using Strings = std::vector<std::string>;

namespace {

// Beside ordinary shares: a section with a comment line and two whose names
// no share may take, which the database leaves out, and a held share with a
// key it does not keep.
const char kHandWritten[] =
    "# written by hand\n"
    "[global]\n"
    "\tworkgroup = WORKGROUP\n"
    "  security = user  \n"
    "[Data]\n"
    "\tpath = /volume1/Data\n"
    "\tvfs objects = extra\n"
    "\n"
    "[Notes]\n"
    "\t; the team's notes\n"
    "\tpath = /volume1/Notes\n"
    "[Bob's files]\n"
    "\tpath = /volume1/Bob\n"
    "[Photos+Video]\n"
    "path=/volume1/Photos\n"
    "[Other]\n"
    "\tpath=/volume1/Other\n";

// The file cut before each line that opens a section: the text before the
// first under "", each section's under its name.
std::map<std::string, std::string> SectionTexts(const std::string &file, Strings *order = nullptr)
{
    std::map<std::string, std::string> texts;
    std::string name;
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        end = end == std::string::npos ? file.size() : end + 1;
        if (file[at] == '[') {
            name = file.substr(at + 1, file.find(']', at) - at - 1);
            if (order != nullptr) {
                order->push_back(name);
            }
        }
        texts[name] += file.substr(at, end - at);
        at = end;
    }
    return texts;
}

class ShareConfKept : public kest::test::ShareChangeTest {
protected:
    static int DeleteShare(const char *name)
    {
        PQLIBMRESULT result = QLIBCMResultAlloc();
        const char *names[] = {name};
        int rc = KESTShareDelete(names, 1, 0, &result);
        QLIBCMResultFree(result);
        return rc;
    }
};

}  // namespace

TEST_F(ShareConfKept, AChangeRewritesItsOwnSectionAndKeepsEveryOther)
{
    const struct {
        const char *what;
        std::function<int()> change;
        Strings sections;  // in file order
        const char *changed;
        const char *path;  // of the changed section, or "<absent>"
    } cases[] = {
        {"a new share, in key order",
         [] { return Set(nullptr, "New", "/volume1/New"); },
         {"global", "Data", "New", "Notes", "Bob's files", "Photos+Video", "Other"},
         "New",
         "/volume1/New"},
        {"a share set anew",
         [] { return Set("Other", "Other", "/volume1/Other"); },
         {"global", "Data", "Notes", "Bob's files", "Photos+Video", "Other"},
         "Other",
         "/volume1/Other"},
        {"a share renamed",
         [] { return Set("Other", "Zoo", "/volume1/Other"); },
         {"global", "Data", "Notes", "Bob's files", "Photos+Video", "Zoo"},
         "Zoo",
         "/volume1/Other"},
        {"a share deleted",
         [] { return DeleteShare("Other"); },
         {"global", "Data", "Notes", "Bob's files", "Photos+Video"},
         "Other",
         "<absent>"},
    };
    const std::map<std::string, std::string> before = SectionTexts(kHandWritten);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteConf(kHandWritten);
        WriteFile("/volume1/Other/o.txt", "other");
        Build();
        ASSERT_EQ(DbValue("NOTES"), "<absent>") << "the database leaves the section out";
        ASSERT_EQ(c.change(), 0) << std::hex << QLIBCErrGet();
        Strings order;
        const std::map<std::string, std::string> after =
            SectionTexts(ReadFile(kest::test::kSmbConf), &order);
        EXPECT_EQ(order, c.sections);
        for (const auto &[name, text] : before) {
            if (name != "Other") {
                EXPECT_EQ(after.count(name) ? after.at(name) : "<absent>", text)
                    << "[" << name << "]";
            }
        }
        EXPECT_EQ(ConfPath(c.changed), c.path);
        EXPECT_NE(DbValue("DATA"), "<absent>");
    }
}

TEST_F(ShareConfKept, ASectionWrittenAfterALastLineWithoutItsEndStartsALine)
{
    WriteConf("[global]\n\tworkgroup = WORKGROUP\n[Bob's files]\n\tpath = /volume1/Bob");
    Build();
    ASSERT_EQ(Set(nullptr, "New", "/volume1/New"), 0) << std::hex << QLIBCErrGet();
    Strings order;
    const std::map<std::string, std::string> after =
        SectionTexts(ReadFile(kest::test::kSmbConf), &order);
    EXPECT_EQ(order, (Strings{"global", "Bob's files", "New"}));
    EXPECT_EQ(after.at("Bob's files"), "[Bob's files]\n\tpath = /volume1/Bob\n");
    EXPECT_EQ(ConfPath("New"), "/volume1/New");
}

namespace {

// The lines of a section that name a key, "key=value" as written.
bool Holds(const std::string &section, const std::string &line)
{
    return section.find(line) != std::string::npos;
}

}  // namespace

TEST_F(ShareConfKept, AChangeAfterAFailedWriteOfSmbConfMendsIt)
{
    // The database took the change; smb.conf could not be replaced. The next
    // change, of another share, must not carry the stale section on.
    const std::string conf = std::string(kHandWritten) +
                             "[Kept]\n\tpath=/volume1/Kept\n\twrite list=nobody,alice,nobody\n";
    const struct {
        const char *what;
        std::function<int()> change;
        std::function<void(const std::string &)> mended;
    } cases[] = {
        {"a share deleted", [] { return DeleteShare("Kept"); },
         [](const std::string &) { EXPECT_EQ(ConfPath("Kept"), "<absent>"); }},
        {"a write list revoked", [] { return Set("Kept", "Kept", "/volume1/Kept"); },
         [](const std::string &kept) {
             EXPECT_FALSE(Holds(kept, "alice")) << kept;
             EXPECT_TRUE(Holds(kept, "\twrite list=nobody,nobody\n")) << kept;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("/volume1/Kept/k.txt", "kept");
        WriteFile("/volume1/Other/o.txt", "other");
        WriteConf(conf);
        Build();
        // smb.conf is a mount point now: nothing can be renamed onto it.
        ASSERT_EQ(mount(kest::test::kSmbConf.c_str(), kest::test::kSmbConf.c_str(), nullptr,
                        MS_BIND, nullptr),
                  0);
        EXPECT_EQ(c.change(), -1);
        ASSERT_EQ(umount(kest::test::kSmbConf.c_str()), 0);
        ASSERT_EQ(ReadFile(kest::test::kSmbConf), conf) << "the failed write left it";

        ASSERT_EQ(Set("Other", "Other", "/volume1/Other"), 0) << std::hex << QLIBCErrGet();
        const std::map<std::string, std::string> after =
            SectionTexts(ReadFile(kest::test::kSmbConf));
        c.mended(after.count("Kept") ? after.at("Kept") : "");
        EXPECT_EQ(after.at("Data"), SectionTexts(kHandWritten).at("Data")) << "the rest as it was";
        // Mended once: the next change leaves the section as it stands.
        const std::string mended = ReadFile(kest::test::kSmbConf);
        ASSERT_EQ(Set("Other", "Other", "/volume1/Other"), 0);
        EXPECT_EQ(ReadFile(kest::test::kSmbConf), mended);
    }
}

TEST_F(ShareConfKept, ASecondSectionOfTheSameShareKeepsWhatTheChangeDoesNotSet)
{
    // Two sections whose names differ in case are one share to smb.conf: the
    // second's keys apply after the first's. A change of the share writes the
    // first anew; the second keeps its own keys, but none that would
    // override what the change has just set (a path, a write list).
    WriteFile("/volume1/Data/d.txt", "data");
    WriteConf(
        "[global]\n\tworkgroup = WORKGROUP\n"
        "[Data]\n\tpath = /volume1/Data\n"
        "[Other]\n\tpath=/volume1/Other\n"
        "[data]\n"
        "\t; the team's settings\n"
        "\tvfs objects = extra\n"
        "\tWrite List = nobody,alice,nobody\n"
        "\tdirectory = /volume1/elsewhere\n"
        "\tread only = yes\n"
        "\thide files = /*.tmp/\n");
    Build();
    ASSERT_EQ(Set("Data", "Data", "/volume1/Data"), 0) << std::hex << QLIBCErrGet();
    Strings order;
    const std::map<std::string, std::string> after =
        SectionTexts(ReadFile(kest::test::kSmbConf), &order);
    EXPECT_EQ(order, (Strings{"global", "Data", "Other", "data"}));
    EXPECT_EQ(after.at("data"),
              "[data]\n\t; the team's settings\n\tvfs objects = extra\n\thide files = /*.tmp/\n");
    EXPECT_EQ(ConfPath("Data"), "/volume1/Data");

    // A section left with nothing of its own goes; a deleted share takes
    // every one of its sections along.
    WriteConf(
        "[Data]\n\tpath = /volume1/Data\n[DATA]\n\tpath = /volume1/Data\n\tbrowseable = no\n"
        "[data]\n\tvfs objects = extra\n");
    Build();
    ASSERT_EQ(Set("Data", "Data", "/volume1/Data"), 0) << std::hex << QLIBCErrGet();
    order.clear();
    SectionTexts(ReadFile(kest::test::kSmbConf), &order);
    EXPECT_EQ(order, (Strings{"Data", "data"}));
    ASSERT_EQ(DeleteShare("Data"), 0);
    EXPECT_EQ(ConfSections(), Strings{});
}

TEST_F(ShareConfKept, AChangeOfAShareOfTwoSectionsKeepsWhatTheLaterSets)
{
    // The later section's keys apply after the earlier's: a host
    // restriction and a hidden share stay so through a change of the share
    // read from the database that sets nothing new, or sets something else.
    struct Case {
        const char *what;
        const char *comment;  // nullptr: as read
    };
    const Case cases[] = {{"nothing new", nullptr}, {"another comment", "the team's"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteConf(
            "[global]\n\tworkgroup = WORKGROUP\n"
            "[Data]\n\tpath = /volume1/Data\n\tbrowseable = yes\n"
            "[Other]\n\tpath=/volume1/Other\n"
            "[data]\n\thosts allow = 10.0.0.0/8\n\tbrowseable = no\n");
        Build();
        KESTSHARE *share = Get("Data");
        ASSERT_NE(share, nullptr) << std::hex << QLIBCErrGet();
        char *comment = share->szComment;
        if (c.comment != nullptr) {
            share->szComment = const_cast<char *>(c.comment);
        }
        const int rc = KESTShareSet("Data", share, nullptr);
        share->szComment = comment;
        KESTShareFree(share);
        ASSERT_EQ(rc, 0) << std::hex << QLIBCErrGet();
        const kest::test::TestparmView view = kest::test::Testparm(kest::test::kSmbConf);
        ASSERT_EQ(view.status, 0) << view.errors;
        ASSERT_TRUE(view.sections.count("Data"));
        const Strings &data = view.sections.at("Data");
        for (const char *line : {"browseable = No", "hosts allow = 10.0.0.0/8"}) {
            EXPECT_TRUE(std::count(data.begin(), data.end(), line)) << line;
        }
        EXPECT_EQ(ConfPath("Data"), "/volume1/Data");
    }
}
