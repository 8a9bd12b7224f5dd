#include "domain_appliance.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <dirent.h>
#include <sys/stat.h>

#include "core_clock.h"
#include "program_run.h"
#include "qlib_file.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_ps.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/syslog_capture.h"

namespace kest::test {

namespace {

// Zero means that no time is set and the real clock is used, so a test cannot set the clock to the
// epoch itself.
time_t fakeNow = 0;

// Has the signature of time(), so that either function can sit in the core clock hook.
time_t TestClock(time_t *out)
{
    time_t now = fakeNow != 0 ? fakeNow : time(nullptr);
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

// Returns at once, so pauses made through the hook take no real time in a test.
void NoPause(uint64_t) {}

std::string CommandOutput(const std::vector<std::string> &argv, bool withErrors, int *status)
{
    core::RunOptions options;
    options.out = core::RunOptions::Out::kCapture;
    options.err = withErrors ? core::RunOptions::Err::kWithOutput : core::RunOptions::Err::kNull;
    std::string output;
    *status = core::Run(argv, options, &output).ExitCode();
    return output;
}

// Walks a tree depth first and adds each regular file that contains the text. Paths for which
// HostBound is true are skipped along with everything below them.
void Search(const std::string &path, const std::string &secret, std::vector<std::string> *places)
{
    struct stat st;
    // lstat does not follow links, so a link is neither a folder nor a regular file here and is
    // passed over. That keeps a link to a parent folder from sending the walk round in circles.
    if (HostBound(path) || lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR *dir = opendir(path.c_str());
        if (dir == nullptr) {
            return;
        }
        while (const dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Without this check the walk would enter the same folder again and climb to its
            // parent without end.
            if (name != "." && name != "..") {
                Search(path + "/" + name, secret, places);
            }
        }
        closedir(dir);
    } else if (S_ISREG(st.st_mode) && ReadFile(path).find(secret) != std::string::npos) {
        places->push_back(path);
    }
}

}  // namespace

std::string WorkgroupSmbConf()
{
    return "[global]\n"
           "\tworkgroup=WORKGROUP\n"
           "\tsecurity=user\n"
           "\tnetbios name=KEST\n"
           "\tserver string=Kest\n"
           "[public]\n"
           "\tpath=/volume1/public\n";
}

void DomainAppliance::SetUp()
{
    WriteFile(kSmbConf, WorkgroupSmbConf());
    WriteFile("/usr/kest/etc/smbinfo.conf", "[global]\n    enable nt4 enum=no\n");
    WriteFile("/etc/kestinfo.conf", "hostname=\"kest\"\nrunsamba=\"yes\"\n");
    WriteFile("/etc.defaults/kestinfo.conf", "supporttrustdomain=\"yes\"\n");
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    // The empty file is there for the sake of its folder, which has to exist.
    WriteFile("/var/log/.keep", "");
    // The folders Samba's tools expect.
    for (const char *dir : {"/var/lib/samba", "/var/cache/samba", "/run/samba"}) {
        WriteFile(std::string(dir) + "/.keep", "");
    }
    WriteFile(std::string(kPrivate) + "/.keep", "");
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    InstallStandInPs();
    InstallRcScript("S80samba.sh");
    domain.adminPassword = "Pa55-w0rd!";
    InstallTools();
    // The hook reads the real time until a test calls SetNow, because the stored time is still
    // zero.
    core::clockNow = TestClock;
    core::clockPause = NoPause;
}

void DomainAppliance::TearDown()
{
    // Whatever the test did, the account's password went nowhere but to the
    // tools' standard input.
    EXPECT_EQ(PlacesHolding(domain.adminPassword), std::vector<std::string>{});
    // The variable outlives the fixture object, so a time set by one test would otherwise carry
    // over into the next.
    fakeNow = 0;
    core::clockNow = time;
}

void DomainAppliance::InstallTools()
{
    InstallDomainTools(domain);
}

void DomainAppliance::SetNow(time_t now)
{
    fakeNow = now;
}

bool WaitFor(const std::function<bool()> &done, int seconds)
{
    // The steady clock is not touched by SetNow or by changes to the system time, so the limit is
    // always real time.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the deadline, so work that is already done counts even with a
    // limit of 0 seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // A real sleep, not the core pause hook, which returns at once here and would turn this
        // loop into a busy wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string GlobalValue(const std::string &file, const std::string &key)
{
    char value[1024] = "";
    // Every failed lookup, whatever its cause, gives "(absent)", so a test can tell it from a
    // value that is empty.
    return QLIBCFileGetSectionValue(file.c_str(), "global", key.c_str(), value, sizeof value) == 0
               ? std::string(value)
               : std::string("(absent)");
}

::testing::AssertionResult TestparmAccepts(const std::string &path)
{
    int status = 0;
    std::string output = CommandOutput({"/usr/bin/testparm", "-s", path}, true, &status);
    // testparm can warn about an unknown parameter and still exit with 0, so its error output is
    // captured and searched too. Leaving off the first letter matches both "Unknown" and
    // "unknown".
    if (status != 0 || output.find("nknown parameter") != std::string::npos) {
        return ::testing::AssertionFailure() << "testparm: " << output;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> Krb5Profile(const std::string &path)
{
    int status = 0;
    std::string output = CommandOutput({KEST_BIN_DIR "/kest-krb5-profile", path}, false, &status);
    if (status != 0) {
        // Any status other than 0 gives this single entry, and whatever the tool printed before
        // failing is dropped.
        return {"refused"};
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // Takes one line per newline and continues just behind it: "a\nb\n" gives "a" and "b" with no
    // empty entry at the end. Text after the last newline would be left out.
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(output.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> PlacesHolding(const std::string &secret)
{
    std::vector<std::string> places;
    for (const std::string &call : StandInCalls()) {
        if (call.find(secret) != std::string::npos) {
            places.push_back("call: " + call);
        }
    }
    for (const std::string &text : SyslogTexts()) {
        if (text.find(secret) != std::string::npos) {
            places.push_back("syslog: " + text);
        }
    }
    for (const char *dir : {"/etc", "/tmp", "/var", "/usr/kest", "/usr/libexec", "/.sandbox"}) {
        Search(dir, secret, &places);
    }
    // The exceptions are compared as bare paths. Hits in calls and syslog carry a prefix, so they
    // cannot match an exception and are always reported.
    std::vector<std::string> outside;
    for (const std::string &place : places) {
        // The tools' own records and the domain's state, which knows the account.
        if (place != "/.sandbox/domain/inputs" && place != "/.sandbox/domain/state") {
            outside.push_back(place);
        }
    }
    return outside;
}

}  // namespace kest::test
