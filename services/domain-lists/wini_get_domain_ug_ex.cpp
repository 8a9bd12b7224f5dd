// The fetch of the domains' user and group lists: each list asked of the joined
// domain's controllers or of a trusted domain, in a child of its own, and put
// in place only when it holds names.

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "domain/text_cuts.h"
#include "domain/trust_checks.h"
#include "domain/domain_files.h"
#include "child_work.h"
#include "core_clock.h"
#include "domain_list_kind.h"
#include "file_sync.h"
#include "proc_child.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "text_lines.h"
#include "wini.h"
#include "wini_domain_list.h"

using namespace kest::services;
using Words = std::vector<std::string>;

namespace {

// Domains beyond this many in the list are not fetched.
constexpr int kMaxDomains = 2048;
constexpr size_t kServerText = 127;  // the server text's 128 bytes
constexpr size_t kServerName = 63;

// How a listing asks: "ads" or "rpc", and what it lists.
struct Listing {
    std::string mode;
    // The words after the mode on the command line, such as "user" or "group list global local".
    Words object;
};

Words Concat(Words words, const Words &more)
{
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// Only the exact text "yes" turns it on; a missing key or a failed read counts as off.
bool Nt4EnumOn()
{
    char value[16] = "";
    return QLIBCFileGetKeyValue(domain::kSmbInfoConf, "enable nt4 enum", value, sizeof value, 0) >
               0 &&
           std::string(value) == "yes";
}

// groupLists matters for the group kind alone; users are listed with the single word "user" either
// way.
Words ObjectOf(const domain::ListKind &kind, bool groupLists)
{
    if (std::string(kind.object) == "group" && groupLists) {
        return {"group", "list", "global", "local"};
    }
    return {kind.object};
}

// The whole servers of a list that fit the server text.
std::string CutServers(const std::string &list)
{
    if (list.size() <= kServerText) {
        return list;
    }
    // The search starts at index 127, so a comma exactly there still leaves 127 characters of
    // whole names. With no comma up to that point the first name alone is too long, and the result
    // is empty.
    size_t comma = list.rfind(',', kServerText);
    return comma == std::string::npos ? std::string() : list.substr(0, comma);
}

// One listing into the temporary file: true when it exited 0 with names.
bool ListInto(const Words &argv, const std::string &temporary, const std::string &password = "")
{
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kFile;
    io.outFile = temporary;
    // The password goes in through the child's input, so it does not appear in argv, which this
    // file also writes to the log elsewhere.
    if (!password.empty()) {
        io.input = password + "\n";
    }
    // An exit code of 0 with an empty file is still a failure, which lets the caller go on to its
    // next account or server.
    return kest::core::Run(argv, io).ExitCode() == 0 && WINIFileNotEmpty(temporary.c_str()) == 0;
}

// A trusted domain through its FQDN with the machine account, five times.
bool FetchTrusted(const Listing &listing, const std::string &fqdn, const std::string &temporary)
{
    Words argv = Concat(Concat({domain::kNet, listing.mode}, listing.object), {"-S", fqdn, "-P"});
    for (int attempt = 0; attempt < 5; ++attempt) {
        kest::core::RunOptions io;
        io.out = kest::core::RunOptions::Out::kFile;
        io.outFile = temporary;
        if (kest::core::Run(argv, io).ExitCode() != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to system(%s).", kest::core::CommandText(argv).c_str());
        } else if (WINIFileNotEmpty(temporary.c_str()) == 0) {
            return true;
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d get domain user or group fail, get empty list");
        }
        // The pause follows each failed attempt, the fifth included, so a domain that does not
        // answer takes about 15 seconds on top of the listings themselves.
        kest::core::PauseSeconds(3);
    }
    return false;
}

// The joined domain: from each of its controllers with the stored account,
// then the machine account; without a controller from whichever answers.
bool FetchOwn(const domain::ListKind &kind, const std::string &temporary)
{
    // Three cases follow: without ADS the listing is "rpc", with ADS it is "ads", and with ADS
    // plus the nt4 enum setting it is "rpc" again, with the realm kept for a listing that names no
    // controller.
    bool ads = WINIIsSecurityAds() == 1;
    bool nt4Enum = Nt4EnumOn();
    char passwordServer[1024] = "";
    QLIBCFileGetKeyValue(domain::kSmbConf, "password server", passwordServer, sizeof passwordServer,
                         0);
    std::string servers = CutServers(passwordServer);
    Listing listing;
    Words extra;
    if (!ads) {
        listing.mode = "rpc";
        // An empty list or one with "*" names no fixed server, so the PDC's address is used if it
        // can be had. The same flag selects the longer group listing.
        bool anyServer = servers.empty() || servers.find('*') != std::string::npos;
        char pdc[16];
        if (anyServer && WINIGetPDCIP(pdc) == 1) {
            servers = pdc;
        }
        listing.object = ObjectOf(kind, anyServer);
    } else if (!nt4Enum) {
        listing = {"ads", ObjectOf(kind, false)};
    } else {
        listing = {"rpc", ObjectOf(kind, true)};
        char realm[256] = "";
        if (QLIBCFileGetKeyValue(domain::kSmbConf, "realm", realm, sizeof realm, 0) > 0) {
            extra = {"-S", realm};
        }
    }
    // Only an empty list is filled from the KDCs. A lone "*" stays, is skipped in the loop below,
    // and so leads to the listing without a controller.
    if (ads && servers.empty()) {
        char kdcs[8196];
        if (KESTWinIGetKDCIP(kdcs, sizeof kdcs) == 1) {
            servers = CutServers(kdcs);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d query domain user/group fail using kdc ip=%s", "");
        }
    }
    char authDomain[2048] = "";
    char user[2048] = "";
    char password[2048] = "";
    if (WINIGetWbinfoAuthUser(authDomain, sizeof authDomain, user, sizeof user, password,
                              sizeof password) != 0) {
        // An empty user marks that there is no stored account; the attempts that need one are then
        // skipped and the machine account is used alone.
        user[0] = '\0';
    }
    Words command = Concat({domain::kNet, listing.mode}, listing.object);
    const char *mode = listing.mode.c_str();
    const char *what = kind.name;
    // Set once a usable server has been tried, unlike the flag of the same name above, which
    // describes the configured list.
    bool anyServer = false;
    for (std::string server : kest::core::Split(servers, ",", kest::core::EmptyFields::kSkip)) {
        // The name is cut to 63 characters before its port is taken off, so a port counts towards
        // that limit.
        server = domain::WithoutPort(server.substr(0, kServerName));
        if (server.empty() || server.find('*') != std::string::npos) {
            continue;
        }
        anyServer = true;
        if (user[0] != '\0') {
            if (ListInto(Concat(command, {"-S", server, "-U", user}), temporary, password)) {
                return true;
            }
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get %s %s from DC ip %s with domain admin account.",
                     mode, what, server.c_str());
        }
        if (ListInto(Concat(command, {"-S", server, "-P"}), temporary)) {
            return true;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get %s %s from DC ip %s with machine account.", mode,
                 what, server.c_str());
    }
    // Once a named controller has been tried, failure is final; the listings without one are for a
    // configuration that yields no usable server.
    if (anyServer) {
        return false;
    }
    if (user[0] != '\0') {
        if (ListInto(Concat(Concat(command, {"-U", user}), extra), temporary, password)) {
            return true;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get %s %s with domain admin account.", mode, what);
    }
    if (ListInto(Concat(Concat(command, {"-P"}), extra), temporary)) {
        return true;
    }
    QLIB_LOG(LOG_ERR, "%s:%d Failed to get %s %s with machine account.", mode, what);
    return false;
}

// Ties a child to the temporary file it writes and the list that file is to replace, so that
// Settle can finish each domain after the forks.
struct Fetcher {
    pid_t pid;
    std::string temporary;
    std::string list;
};

// A child that runs the fetch and exits with its outcome.
pid_t ForkFetch(const std::function<bool()> &fetch)
{
    pid_t pid = kest::core::ForkWork(fetch);
    if (pid < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fork(). errno=[%d/%m]", errno);
    }
    return pid;
}

// Only a list with names replaces the previous one, and only once it is on
// the medium: renamed unsynced, a power cut could leave it empty in the old
// one's place. A domain that never had one gets an empty one.
void Settle(const Fetcher &fetcher)
{
    int status;
    // The wait comes first because the child may be writing the temporary until it ends.
    kest::core::WaitChild(fetcher.pid, &status);
    struct stat st;
    // lstat does not follow a symbolic link, so a link at the list's path is removed rather than
    // used, as is anything else that is not a regular file.
    if (lstat(fetcher.list.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        unlink(fetcher.list.c_str());
    }
    if (WINIFileNotEmpty(fetcher.temporary.c_str()) == 0) {
        if (!kest::core::SyncFile(fetcher.temporary)) {
            QLIB_LOG(LOG_ERR, "%s:%d fsync %s failed", fetcher.temporary.c_str());
        } else if (rename(fetcher.temporary.c_str(), fetcher.list.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fail mv %s %s\n", fetcher.temporary.c_str(),
                     fetcher.list.c_str());
            return;
        } else if (!kest::core::SyncFolderOf(fetcher.list)) {
            QLIB_LOG(LOG_ERR, "%s:%d fsync the folder of %s failed", fetcher.list.c_str());
        }
    }
    // After a successful rename this name is already gone and the call does nothing; it clears a
    // temporary that was empty or could not be synced.
    unlink(fetcher.temporary.c_str());
    // The database build opens a list file for each trusted domain and fails as a whole if one is
    // missing, so even a domain whose fetch brought nothing needs a file.
    QLIBCFileTouch(fetcher.list.c_str());
}

// Forks one child per domain, settles their files, then rebuilds the database from the lists in
// place. A domain that is skipped or fails does not stop the others, and its previous list remains
// for the build.
int Fetch(const domain::ListKind &kind, int kindNumber, const QLIBSZLIST *domains)
{
    char workgroup[128];
    if (WINIWorkgroupGet(workgroup, sizeof workgroup) != 0) {
        return -1;
    }
    // One choice serves all trusted domains: "ads" only when the security mode is ADS and nt4 enum
    // is off, otherwise "rpc".
    bool rpcTrusted = WINIIsSecurityAds() != 1 || Nt4EnumOn();
    Listing trusted = {rpcTrusted ? "rpc" : "ads", ObjectOf(kind, rpcTrusted)};
    std::vector<Fetcher> fetchers;
    std::string pid = std::to_string(static_cast<unsigned>(getpid()));
    for (int i = 0; i < QLIBCSzListCount(domains) && i < kMaxDomains; ++i) {
        std::string name = QLIBCSzListItem(domains, i);
        if (name.empty()) {
            continue;
        }
        std::string list = domain::ListFileOf(kind, name);
        if (list.empty()) {
            QLIB_LOG(LOG_ERR, "%s:%d refused the domain name [%s]", name.c_str());
            continue;
        }
        // The list's suffix is reused, so users of CORP fetched by process 412 go to
        // /usr/kest/etc/private/domain_user.tmp.CORP.412. The pid is that of this process, taken
        // before the forks, not the child's.
        std::string temporary =
            kind.temporary + list.substr(std::string(kind.list).size()) + "." + pid;
        pid_t child = -1;
        if (WINIIsJoinedDomain(name.c_str()) == 1) {
            child = ForkFetch([&] { return FetchOwn(kind, temporary); });
        } else {
            char fqdn[256];
            if (WINIGetFQDNByDomain(name.c_str(), fqdn, sizeof fqdn) != 0) {
                continue;
            }
            std::string host = fqdn;
            child = ForkFetch([&] { return FetchTrusted(trusted, host, temporary); });
        }
        // A failed fork leaves this domain out of the settling, so its list file is not touched.
        if (child > 0) {
            fetchers.push_back({child, temporary, list});
        }
    }
    // Waiting starts only after all the forks, so the domains are fetched side by side and the
    // total time follows the slowest one.
    for (const Fetcher &fetcher : fetchers) {
        Settle(fetcher);
    }
    // A failed build returns before the marker file is touched, so this run is not recorded as the
    // last fetch.
    if (WINIBuildDomainDB(kindNumber) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Build domain db fail" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // The time of this fetch, for the next refresh to judge.
    if (QLIBCFileTouch(kind.list) == 0) {
        // Null times set both the access and the modification time to the present.
        utimensat(AT_FDCWD, kind.list, nullptr, 0);
    }
    return 0;
}

}  // namespace

// Runs the whole fetch in the calling process and returns when the database is built;
// WINIDomainUGUpdate calls it from detached work for that reason.
int WINIGetDomainUGEx(int kind, PQLIBSZLIST *ppDomains)
{
    QLIB_ARG_CHECK(NULL != ppDomains && NULL != *ppDomains, 0, -1);
    if (!domain::TrustSupported()) {
        return -1;
    }
    const domain::ListKind *paths = domain::KindOf(kind);
    QLIB_ARG_CHECK(NULL != paths, kind, -1);
    // Here a running fetch is an error, while WINIDomainUGUpdate treats the same state as success,
    // because this caller expects the lists to be fetched by its own call.
    if (domain::FetchRunning(paths->pidFile)) {
        QLIB_LOG(LOG_ERR, "%s:%d Other process are updating the domain user/group.");
        return -1;
    }
    if (QLIBCProcPidFileWrite(paths->pidFile) != 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    // A later join stops the fetch and its children with one signal.
    if (setpgid(0, 0) != 0) {
        // The fetch goes on without its own process group; the failure is only logged.
        QLIB_LOG(LOG_ERR, "%s:%d error set PGID:%m");
    }
    int rc = Fetch(*paths, kind, *ppDomains);
    // Removed on success and failure alike, and only after the database build, so the pid file
    // covers the whole run.
    unlink(paths->pidFile);
    return rc;
}
