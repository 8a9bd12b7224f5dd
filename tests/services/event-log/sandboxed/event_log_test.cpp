// The event log: texts looked up by id through the process's cache with the
// arguments put in, the 1024-byte records on the syslog stream socket, and
// the copies a high-availability pair gets by node role.

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_log.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/event_log.h"
#include "support/stand-ins/ha_library.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"

using kest::test::EventTextsPath;
using kest::test::HaLibrary;
using kest::test::HaLibraryEvents;
using kest::test::SyslogStreamListener;
using kest::test::UserNameEnv;
using kest::test::WriteEventTexts;
using kest::test::WriteFile;

namespace {

// An id also names its section: with the lower five hex digits cleared, 0x11800D14 is looked for
// in section 11800000.
constexpr uint32_t kShareDeleted = 0x11800D14;
constexpr const char *kTemplate = "Shared folder [@1] was deleted by @2.";

// Two sections, so that a lookup can hit a loaded one or need another. Beside the plain text there
// are stray "@" signs, a repeated placeholder and an empty text.
void WriteTexts()
{
    WriteEventTexts({{"11800000",
                      {{"11800D14", kTemplate},
                       {"11800D15", "a@5b@ c@3d@4 @"},
                       {"11800D16", "@1@1@2"},
                       {"11800D17", ""}}},
                     {"11900000", {{"11900001", "Backup of @1 done."}}}});
}

// The text the lookup gives, "<null>" for none; the caller's copy is freed.
std::string Text(uint32_t id, const char *a1, const char *a2, const char *a3 = nullptr,
                 const char *a4 = nullptr, const char *lang = "enu")
{
    char *text = KESTLogEventTextGet(id, lang, a1, a2, a3, a4);
    // The text is copied before it is freed, and free accepts the null of a failed lookup.
    std::string result = text != nullptr ? text : "<null>";
    free(text);
    return result;
}

int CountLogged(const std::string &part)
{
    int count = 0;
    // Counts log entries, not occurrences: an entry that holds the part twice adds 1.
    for (const std::string &text : kest::test::SyslogTexts()) {
        count += text.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Uses the time format of the records. Its fields run from year to second with fixed widths, so
// comparing two such texts as strings also orders them by time.
std::string LocalNow()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Every test starts with fresh text files and with root as the acting user, which the log shows as
// SYSTEM. A test can place another UserNameEnv over user_ for a while.
class EventLog : public ::testing::Test {
protected:
    void SetUp() override { WriteTexts(); }
    UserNameEnv user_{"root"};
};

TEST_F(EventLog, SendsOneFullRecordOfTheEventAsTheActingUser)
{
    // The listener must stand before the event is logged, since the send connects to its socket
    // and fails when nobody is there.
    SyslogStreamListener listener;
    std::string before = LocalNow();
    // The empty second argument is put in as a blank on this path, hence the two blanks before the
    // full stop in the expected text. KESTLogEventTextGet would leave "@2" standing.
    ASSERT_EQ(KESTLogSet1(1, 3, kShareDeleted, "photo", "", nullptr, nullptr), 0);
    std::string after = LocalNow();

    const std::vector<std::string> &records = listener.Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string &record = records[0];
    ASSERT_EQ(record.size(), 1024u);
    std::vector<std::string> match;
    // The record is a fixed block, so the line ends at its first NUL. The last check of the test
    // makes sure that nothing but NULs follows.
    std::string line = record.substr(0, record.find('\0'));
    // 11 is the syslog priority of facility 1 (user) and severity 3 (error): 1 * 8 + 3.
    ASSERT_TRUE(kest::test::FullMatch(
        line, "<11>([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}) (.*)", &match))
        << line;
    // The times taken before and after the call enclose the one in the record, so the test holds
    // even when the second changes in between.
    EXPECT_GE(match[1], before);
    EXPECT_LE(match[1], after);
    EXPECT_EQ(match[2], "System SYSTEM:\tShared folder [photo] was deleted by  .");
    EXPECT_EQ(record.find_first_not_of('\0', line.size()), std::string::npos);
}

TEST_F(EventLog, NamesTheUserOfTheEnvironment)
{
    SyslogStreamListener listener;
    {
        // The inner block ends alice's environment before the next one removes the variable
        // altogether.
        UserNameEnv alice("alice");
        ASSERT_EQ(KESTLogSet1(5, 1, 0x11900001, "docs", nullptr, nullptr, nullptr), 0);
    }
    // Without USERNAME the effective user's own name: root, shown as SYSTEM.
    UserNameEnv none(nullptr);
    ASSERT_EQ(KESTLogSet1(5, 1, 0x11900001, "docs", nullptr, nullptr, nullptr), 0);
    std::vector<std::string> lines = listener.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" Backup alice:\tBackup of docs done."), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" Backup SYSTEM:\tBackup of docs done."), std::string::npos)
        << lines[1];
}

// KESTLogEventTextGet is called directly, because KESTLogSet1 would turn an empty argument into a
// blank. In "a@5b@ c@3d@4 @" just @3 and @4 are placeholders, so the arguments "1" and "2" do not
// appear.
TEST_F(EventLog, PutsTheArgumentsInTheirPlaceholders)
{
    struct Case {
        uint32_t id;
        const char *a1, *a2, *a3, *a4;
        std::string text;
    } cases[] = {
        {kShareDeleted, "a", "b", nullptr, nullptr, "Shared folder [a] was deleted by b."},
        // A missing or empty argument leaves its placeholder.
        {kShareDeleted, "a", nullptr, nullptr, nullptr, "Shared folder [a] was deleted by @2."},
        {kShareDeleted, "a", "", nullptr, nullptr, "Shared folder [a] was deleted by @2."},
        // "@" before another digit, before a blank and at the end stays.
        {0x11800D15, "1", "2", "C", "D", "a@5b@ cCdD @"},
        // Every occurrence; an argument holding "@2" is not looked into.
        {0x11800D16, "x@2", "y", nullptr, nullptr, "x@2x@2y"},
        // No text: an empty template, an id without a key.
        {0x11800D17, "a", "b", nullptr, nullptr, "<null>"},
        {0x11800D99, "a", "b", nullptr, nullptr, "<null>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
        EXPECT_EQ(Text(c.id, c.a1, c.a2, c.a3, c.a4), c.text);
    }
}

// Levels 1, 2 and 3 give info, warning and error of the user facility, for example 8 + 6 = 14. The
// other levels tried, 0 and 4, give a bare 7, which is debug without the facility. Categories 0
// and 8 have no name, and the line then starts with a blank.
TEST_F(EventLog, LevelsGivePrioritiesAndCategoriesTheirNames)
{
    struct Case {
        int category;
        int level;
        std::string prefix;
        std::string category_name;
    } cases[] = {
        {1, 1, "<14>", "System"},           {2, 2, "<12>", "System"}, {3, 3, "<11>", "Connection"},
        {4, 0, "<7>", "CurrentConnection"}, {5, 4, "<7>", "Backup"},  {6, 1, "<14>", "UsbCopy"},
        {7, 1, "<14>", "NetworkBackup"},    {0, 1, "<14>", ""},       {8, 1, "<14>", ""},
    };
    SyslogStreamListener listener;
    for (const Case &c : cases) {
        ASSERT_EQ(KESTLogSet1(c.category, c.level, 0x11900001, "x", nullptr, nullptr, nullptr), 0);
    }
    std::vector<std::string> lines = listener.Lines();
    // The loop below pairs lines and cases by index, so the counts must agree before it starts.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const Case &c = cases[i];
        EXPECT_EQ(lines[i].rfind(c.prefix, 0), 0u);
        // "<pri>" and the 19 characters of the time, then a blank.
        EXPECT_EQ(lines[i].substr(c.prefix.size() + 20),
                  c.category_name + " SYSTEM:\tBackup of x done.");
    }
}

TEST_F(EventLog, AMissingEventIsLookedUpInTheFileOnce)
{
    const std::string path = EventTextsPath();
    // The miss comes first on purpose: it loads the section and is itself remembered, so asking
    // again needs neither the file nor a second log entry.
    EXPECT_EQ(Text(0x11800D99, "a", nullptr), "<null>");
    EXPECT_EQ(Text(kShareDeleted, "a", "b"), "Shared folder [a] was deleted by b.");
    ASSERT_EQ(unlink(path.c_str()), 0);
    // Both answers come from the cache now: the file is gone.
    EXPECT_EQ(Text(0x11800D99, "a", nullptr), "<null>");
    EXPECT_EQ(Text(kShareDeleted, "c", "d"), "Shared folder [c] was deleted by d.");
    // The id was asked for twice but logged once, which shows that the second answer came from the
    // cache.
    EXPECT_EQ(CountLogged("event 11800D99 not found in " + path), 1);
    EXPECT_EQ(CountLogged("section"), 0);

    // A section never loaded is looked for in the file, which is gone.
    EXPECT_EQ(Text(0x11A00001, "a", nullptr), "<null>");
    EXPECT_EQ(CountLogged("section 11A00000 not found in " + path), 1);
}

TEST_F(EventLog, AnEventWithoutTextSendsNothing)
{
    SyslogStreamListener listener;
    // An id that is missing and an id whose text is empty are treated alike: -1, and nothing
    // reaches the socket.
    EXPECT_EQ(KESTLogSet1(1, 1, 0x11800D99, "a", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(KESTLogSet1(1, 1, 0x11800D17, "a", nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(listener.Records().empty());
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "log_set1.cpp:%d Fail to convert event key."));
}

TEST_F(EventLog, TheCacheIsKeyedByTheIdAlone)
{
    // The German text exists, so the English answer below cannot be explained by a missing file.
    WriteEventTexts({{"11800000", {{"11800D14", "Freigabe @1 geloescht."}}}}, "ger");
    // This lookup fills the cache for the id and thereby settles the answer for all languages.
    EXPECT_EQ(Text(kShareDeleted, "a", "b"), "Shared folder [a] was deleted by b.");
    // Kept as the appliance does it: the language that loaded first answers.
    EXPECT_EQ(Text(kShareDeleted, "a", "b", nullptr, nullptr, "ger"),
              "Shared folder [a] was deleted by b.");
}

TEST_F(EventLog, ALanguageNamesOneFolderOfTheTexts)
{
    // Texts laid outside the texts folder, where a climbing language leads.
    const char *climbing = "../../../../tmp/planted";
    // The text really lies where the climbing path leads, so "<null>" below proves a refusal and
    // not merely a missing file.
    WriteEventTexts({{"11B00000", {{"11B00001", "planted @1"}}}}, climbing);
    // The longest language whose path fits, and one byte more.
    const std::string longest(96, 'x');
    WriteEventTexts({{"11C00000", {{"11C00001", "long @1"}}}}, longest);
    EXPECT_EQ(Text(0x11C00001, "a", nullptr, nullptr, nullptr, longest.c_str()), "long a");
    const std::string refused[] = {climbing, "..", ".", "", "enu/../enu", longest + "x"};
    for (const std::string &language : refused) {
        SCOPED_TRACE(language);
        // The error code is cleared and the log entries are counted before each call, so that the
        // code and the one new entry are known to come from this language.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        size_t logged = kest::test::SyslogTexts(LOG_ERR).size();
        EXPECT_EQ(Text(0x11B00001, "a", nullptr, nullptr, nullptr, language.c_str()), "<null>");
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        std::vector<std::string> texts = kest::test::SyslogTexts(LOG_ERR);
        ASSERT_EQ(texts.size(), logged + 1);
        EXPECT_NE(texts.back().find("refused for a path"), std::string::npos) << texts.back();
    }
}

TEST_F(EventLog, WithoutTheDaemonTheSendFails)
{
    // No listener is created here, so the socket does not exist and connecting fails with "No such
    // file or directory".
    EXPECT_EQ(KESTLogSet1(1, 1, kShareDeleted, "a", "b", nullptr, nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "log_syslog_send.cpp:%d Error connecting to target "
                                       "server: No such file or directory"));
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "log_set1.cpp:%d Fail to send syslog to remote server."));
    // A missing text is refused as a bad parameter, which differs from the connection error above.
    EXPECT_EQ(KESTLogSyslogSend(1, 1, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The pair's library calls from the first'th on, without its loading and
// unloading.
std::vector<std::string> PairCalls(size_t first = 0)
{
    std::vector<std::string> calls;
    std::vector<std::string> events = HaLibraryEvents();
    // `first` is an index into the unfiltered events. A caller takes it from
    // HaLibraryEvents().size(), not from the length of a filtered list.
    for (size_t i = first; i < events.size(); ++i) {
        const std::string &event = events[i];
        if (event != "load" && event != "unload" && event != "HAEnvPathInit") {
            calls.push_back(event);
        }
    }
    return calls;
}

// Role 1 writes the record, role 2 sends it, role 3 does both, and roles 0 and 4 merely ask for
// the role. For role 3 a failed write does not prevent the send, yet the result is -1.
TEST_F(EventLog, APairGetsTheRecordByNodeRole)
{
    const std::string text = "Shared folder [a] was deleted by b.";
    const std::string write = "HALogMessageWrite 1 3 " + text + " SYSTEM";
    const std::string send = "HALogMessageSend 1 3 " + text + " SYSTEM";
    struct Case {
        const char *name;
        bool running;
        std::map<std::string, long long> results;
        int result;
        std::vector<std::string> calls;
    } cases[] = {
        {"stopped", false, {}, 0, {}},
        {"role 0", true, {}, 0, {"HANodeRoleGet"}},
        {"role 1", true, {{"HANodeRoleGet", 1}}, 0, {"HANodeRoleGet", write}},
        {"role 2", true, {{"HANodeRoleGet", 2}}, 0, {"HANodeRoleGet", send}},
        {"role 3", true, {{"HANodeRoleGet", 3}}, 0, {"HANodeRoleGet", write, send}},
        {"role 4", true, {{"HANodeRoleGet", 4}}, 0, {"HANodeRoleGet"}},
        {"role 3, write fails",
         true,
         {{"HANodeRoleGet", 3}, {"HALogMessageWrite", -1}},
         -1,
         {"HANodeRoleGet", write, send}},
        {"role 2, send fails",
         true,
         {{"HANodeRoleGet", 2}, {"HALogMessageSend", -5}},
         -1,
         {"HANodeRoleGet", send}},
    };
    SyslogStreamListener listener;
    size_t sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both marker files are removed first, because the case before left one of them and the
        // two together would contradict each other.
        unlink("/tmp/.ha.running");
        unlink("/tmp/.ha.not.running");
        WriteFile(c.running ? "/tmp/.ha.running" : "/tmp/.ha.not.running", "");
        HaLibrary library;
        library.results = c.results;
        kest::test::InstallHaLibrary(library);
        // Taken after the library is installed and right before the call, so the events from here
        // on belong to this case.
        size_t first = HaLibraryEvents().size();
        EXPECT_EQ(KESTLogSet1(1, 3, kShareDeleted, "a", "b", nullptr, nullptr), c.result);
        EXPECT_EQ(PairCalls(first), c.calls);
        // PairCalls hides the loading, so the raw count is compared: with the pair stopped the
        // library must not even be loaded.
        if (!c.running) {
            EXPECT_EQ(HaLibraryEvents().size(), first) << "the library was loaded";
        }
        // The local daemon gets the record whatever the pair does.
        EXPECT_EQ(listener.Records().size(), ++sent);
    }
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "log_set1.cpp:%d Failed to write syslog to database."));
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "log_set1.cpp:%d Failed to send syslog to remote node."));
}

// There is no listener, so the local send fails and decides the result of -1. The other node must
// still get its copy.
TEST_F(EventLog, APairIsToldAlsoWhenTheLocalDaemonIsNotReached)
{
    WriteFile("/tmp/.ha.running", "");
    HaLibrary library;
    library.results = {{"HANodeRoleGet", 2}};
    kest::test::InstallHaLibrary(library);
    EXPECT_EQ(KESTLogSet1(1, 1, kShareDeleted, "a", "b", nullptr, nullptr), -1);
    EXPECT_EQ(PairCalls(), (std::vector<std::string>{
                               "HANodeRoleGet",
                               "HALogMessageSend 1 1 Shared folder [a] was deleted by b. SYSTEM"}));
}

TEST_F(EventLog, ALongLineIsCutToTheRecord)
{
    SyslogStreamListener listener;
    std::string longText(2000, 'x');
    ASSERT_EQ(KESTLogSyslogSend(1, 1, longText.c_str()), 0);
    const std::vector<std::string> &records = listener.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 1024u);
    // The first NUL is the last byte, so 1023 characters of the line survive, priority and time
    // included, and the record stays a terminated string.
    EXPECT_EQ(records[0].find('\0'), 1023u);

    // A record whose texts are all null must be refused as a bad parameter before anything is
    // written to the descriptor.
    KEST_LOG_RECORD record = {1, 6, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(KESTLogSyslogSocketWrite(0, &record), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTLogSyslogSocketWrite(0, nullptr), -1);
}

TEST(EventLogTime, FormatsLocalTimeIntoOneBuffer)
{
    struct Case {
        const char *zone;
        int32_t time;
        std::string text;
    } cases[] = {
        {"UTC0", 0, "1970/01/01 00:00:00"},
        {"UTC0", INT32_MAX, "2038/01/19 03:14:07"},
        {"UTC0", -1, "1969/12/31 23:59:59"},
        {"JST-9", 0, "1970/01/01 09:00:00"},
    };
    // The address is kept to show that later calls reuse the buffer. A caller that needs two times
    // at once has to copy the first text.
    const char *first = KESTLogTimeFormat(0);
    for (const Case &c : cases) {
        // The zone changes from case to case, and tzset makes the C library take over the new
        // value. "JST-9" means nine hours ahead of UTC, as POSIX counts the offset westward, so
        // time 0 reads 09:00.
        setenv("TZ", c.zone, 1);
        tzset();
        const char *text = KESTLogTimeFormat(c.time);
        // This compares the pointers, the next check the characters.
        EXPECT_EQ(text, first);
        EXPECT_EQ(text, c.text) << c.zone << " " << c.time;
    }
    // The zone belongs to the whole process, so it is set back to UTC for whatever runs
    // afterwards.
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace
