// Joining or leaving a Windows domain, with the settings put back on failure.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "child_work.h"
#include "core_clock.h"
#include "domain_files.h"
#include "file_replace.h"
#include "kest_net_probe.h"
#include "kest_nss.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "qlib_unicode.h"
#include "shared_names.h"
#include "text_checks.h"
#include "trust_checks.h"
#include "unique_fd.h"
#include "wini.h"
#include "wini_domain_list.h"

using namespace kest::services;

namespace {

constexpr char kStep[] = "KESTWinJoin1";
constexpr char kSmbConfBackup[] = "/usr/kest/etc/smb.conf.bak";
constexpr char kWorkgroupBackup[] = "/usr/kest/etc/private/workgroup.bak";
constexpr char kGroupMember[] = "/usr/kest/etc/private/domain_group_member";
constexpr char kGroupMemberBackup[] = "/usr/kest/etc/private/domain_group_member.bak";
constexpr char kCannotConnect[] = "/usr/kest/etc/private/.cannot_connect_to_dc";
// This bounds the wait for one process, so stopping both fetchers can hold a join up for about 10
// seconds.
constexpr int kStopWaitMs = 5000;

// The record as the join works on it: names upper-cased, the account
// without its domain part, the texts the record points to held here.
class JoinCopy {
public:
    // The zeroing matters later: the strncpy calls here and in the Find functions copy at most one
    // byte less than the array holds and rely on the last byte being zero already.
    JoinCopy() { memset(&info_, 0, sizeof info_); }
    // info_ points into this object's own strings, so a copied object would refer to the texts of
    // the one it came from.
    JoinCopy(const JoinCopy &) = delete;
    JoinCopy &operator=(const JoinCopy &) = delete;

    // The record's three text pointers must not be null; KESTWinJoin1 checks them before it calls
    // this. Fields not set here, such as szKDCList, stay zero until the join fills them.
    bool Make(const WINI_JOIN_INFO &record)
    {
        info_.join = record.join;
        info_.keepSamba = record.keepSamba;
        // The limit counts the bytes after upper-casing: 1023 pass, 1024 are refused.
        if (!domain::Upper(record.szDomain, &domain_) || domain_.size() >= 1024) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) QLIBCUnicodeUTF8StrUpper error:%x\n", QLIBCErrGet());
            return false;
        }
        user_ = record.szUser;
        size_t backslash = user_.find('\\');
        if (backslash != std::string::npos) {
            user_.erase(0, backslash + 1);
        }
        user_ = user_.substr(0, user_.find('@'));
        password_ = record.szPassword;
        // The pointers are taken only after the last change to the strings, since a change could
        // move their buffers.
        info_.szDomain = domain_.c_str();
        info_.szUser = user_.c_str();
        info_.szPassword = password_.c_str();
        // strnlen keeps the read inside the given array even when it has no terminator.
        strncpy(info_.szDCList, record.szDCList,
                strnlen(record.szDCList, sizeof info_.szDCList - 1));
        CopyUpper(record.szRealm, sizeof record.szRealm, info_.szRealm, sizeof info_.szRealm);
        CopyUpper(record.szWorkgroup, sizeof record.szWorkgroup, info_.szWorkgroup,
                  sizeof info_.szWorkgroup);
        return true;
    }

    WINI_JOIN_INFO &Info() { return info_; }

private:
    static void CopyUpper(const char *text, size_t size, char *out, size_t outSize)
    {
        std::string given(text, strnlen(text, size));
        std::string upper;
        if (!domain::Upper(given, &upper)) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) QLIBCUnicodeUTF8StrUpper error:%x\n", QLIBCErrGet());
            // Unlike for the domain, a failure is not fatal here: the realm or workgroup goes on
            // as it was given.
            upper = given;
        }
        strncpy(out, upper.c_str(), outSize - 1);
    }

    WINI_JOIN_INFO info_;
    std::string domain_;
    std::string user_;
    std::string password_;
};

bool Empty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

// A backup the restore renames over the file: whole and synced before the
// join changes anything, or a power cut after the restore could leave the
// file cut short.
bool CopyFile(const char *from, const char *to)
{
    // The target comes first here, the reverse of this function's own parameters.
    if (kest::core::ReplaceWithCopy(to, from) != kest::core::ReplaceStep::kDone) {
        QLIBCLog(LOG_ERR, "run system [/bin/cp -f \"%s\" \"%s\"] failed! return value is [%d]\n",
                 from, to, -1);
        return false;
    }
    return true;
}

bool Backup()
{
    // Old backups go first. A file that does not exist now gets no new backup, and one left by an
    // earlier run would otherwise pass for its saved content.
    for (const char *old : {kSmbConfBackup, kWorkgroupBackup, kGroupMemberBackup,
                            "/usr/kest/etc/private/domain_user.bak",
                            "/usr/kest/etc/private/domain_group.bak", domain::kLastJoinInfo}) {
        unlink(old);
    }
    // smb.conf has to exist and be copied; the other two files are copied only when present. The
    // first copy that fails ends the chain, and the caller then gives up before it has changed the
    // settings.
    bool saved = CopyFile(domain::kSmbConf, kSmbConfBackup) &&
                 (!QLIBCFileExist(domain::kWorkgroupFile) ||
                  CopyFile(domain::kWorkgroupFile, kWorkgroupBackup)) &&
                 (!QLIBCFileExist(kGroupMember) || CopyFile(kGroupMember, kGroupMemberBackup));
    if (!saved) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) backup files failed\n");
    }
    return saved;
}

// The result is -1 in every case, so that a failing step can put the settings back and report the
// failure in one return statement. Pass true once Samba has been stopped. The files are restored
// before the start, so that the service comes up on the old settings.
int Restore(bool startSamba)
{
    WINIJoinRestore();
    if (startSamba) {
        KestWinNetwork(1);
    }
    return -1;
}

// The domain-controller test runs on after the join has failed, on its own
// in "/".
void StartDcTest(const WINI_JOIN_INFO &copy)
{
    kest::core::RunOptions detached;
    detached.flags = kest::core::RunOptions::kDetach | kest::core::RunOptions::kNewSession;
    kest::core::Run({domain::kDcTest, copy.szWorkgroup, copy.szRealm}, detached);
}

// "net ads info" by workgroup name into adsinfo.
bool AdsInfoByWorkgroup(const char *workgroup)
{
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kFile;
    io.outFile = domain::kAdsInfo;
    // The second form runs only when the first does not exit with 0. Their output goes to
    // kAdsInfo, where FindRealm looks up the "Realm" key.
    return kest::core::Run({domain::kNet, "ads", "info", "-w", workgroup}, io).ExitCode() == 0 ||
           kest::core::Run({domain::kNet, "ads", "info", "-S", workgroup}, io).ExitCode() == 0;
}

// The realm as the domain's controllers report it; false when there is none.
bool FindRealm(WINI_JOIN_INFO &copy)
{
    if (!Empty(copy.szRealm)) {
        QLIB_LOG(LOG_DEBUG, "%s:%d ads join: use FQDN=%s", copy.szRealm);
        return true;
    }
    // The sources are asked in turn and the first that answers ends the search. Each answer is
    // read back through the adsinfo file, not from a return value.
    bool answered = !Empty(copy.szDCList) && WINIAdsInfoGet(copy.szDCList) == 0;
    answered = answered || (!Empty(copy.szWorkgroup) && AdsInfoByWorkgroup(copy.szWorkgroup));
    answered = answered || (!Empty(copy.szKDCList) && WINIAdsInfoGet(copy.szKDCList) == 0);
    if (!answered) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) can't get ads realm");
    } else {
        char realm[256] = "";
        int found = QLIBCFileGetKeyValue(domain::kAdsInfo, "Realm", realm, sizeof realm, 0);
        if (found < 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) can't open file adsinfo, error is [%d]", errno);
        } else if (found <= 1) {
            QLIB_LOG(LOG_ERR, "%s:%d get empty realm");
        } else if (!domain::TextSafe(realm)) {
            // The reply comes from outside and the realm goes into settings files, so a control
            // character or bracket rules it out. copy.szRealm stays empty then, and the domain
            // name below may still serve.
            QLIB_LOG(LOG_ERR, "%s:%d refused the realm that the domain controller gave");
            WINIState1Set(kStep, domain::kErrorSystem);
        } else if (QLIBCUnicodeUTF8StrCaseCmp(realm, copy.szRealm) != 0) {
            strncpy(copy.szRealm, realm, sizeof copy.szRealm - 1);
            QLIBCLog(LOG_DEBUG, "write realm = %s", copy.szRealm);
            QLIB_LOG(LOG_DEBUG, "%s:%d ads join: get FQDN=%s", copy.szRealm);
        }
    }
    // A failed query does not return above, so that it reaches the fallback below.
    if (!Empty(copy.szRealm)) {
        return true;
    }
    // A domain name with a dot can stand in for the realm: "CORP.LAN" is taken as it is, while
    // "CORP" ends the search without one.
    if (strchr(copy.szDomain, '.') != nullptr) {
        strncpy(copy.szRealm, copy.szDomain, sizeof copy.szRealm - 1);
        QLIB_LOG(LOG_DEBUG, "%s:%d ads join: use FQDN=%s", copy.szRealm);
        return true;
    }
    QLIB_LOG_FUNC(LOG_ERR, "%s(%d) ads get FQDN name fail");
    return false;
}

// The NetBIOS domain name; false when it cannot be found.
bool FindWorkgroup(WINI_JOIN_INFO &copy)
{
    char *workgroup = copy.szWorkgroup;
    // One byte less than the array, which leaves the zero at its end untouched.
    const int size = static_cast<int>(sizeof copy.szWorkgroup) - 1;
    if (!Empty(workgroup)) {
        QLIB_LOG(LOG_DEBUG, "%s:%d ads join: use domain netbios name=%s", workgroup);
        return true;
    }
    if (!Empty(copy.szDCList) && WINIWorkgroup(workgroup, size, copy.szDCList) == 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d ads join: get domain netbios name=%s", workgroup);
    }
    // The wider search below, by KDC and then by realm, is only for a DC list that is empty or
    // holds a "*". With named controllers the function ends here, whatever they answered.
    if (!Empty(workgroup) || (!Empty(copy.szDCList) && strchr(copy.szDCList, '*') == nullptr)) {
        return true;
    }
    if ((!Empty(copy.szKDCList) && WINIWorkgroup(workgroup, size, copy.szKDCList) == 0) ||
        WINIWorkgroup(workgroup, size, copy.szRealm) == 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d ads join: get domain netbios name=%s", workgroup);
        return true;
    }
    QLIB_LOG(LOG_ERR, "%s:%d ads join: query netbios name failed");
    return false;
}

// The Active Directory join; false when the NT4-style join is to be tried.
bool AdsJoin(WINI_JOIN_INFO &copy)
{
    // A domain without a dot is taken for the NetBIOS name, so "CORP" fills the workgroup and
    // FindWorkgroup has nothing to ask. "CORP.LAN" leaves it empty for the later lookup.
    if (strchr(copy.szDomain, '.') == nullptr && Empty(copy.szWorkgroup)) {
        strncpy(copy.szWorkgroup, copy.szDomain, sizeof copy.szWorkgroup - 1);
    }
    QLIB_LOG(LOG_DEBUG, "%s:%d Use ads join");
    if (Empty(copy.szDomain) || Empty(copy.szUser) || copy.szPassword == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d ads join:invalid parameter");
        return false;
    }
    // The realm has to come first: the LDAP search, the DNS check and the last workgroup lookup
    // below all use it.
    if (!FindRealm(copy)) {
        return false;
    }
    copy.szKDCList[0] = '\0';
    if (KESTWinISearchLDAP(copy.szRealm) == 1 &&
        KESTWinIGetKDCIP(copy.szKDCList, sizeof copy.szKDCList) == 1) {
        QLIB_LOG(LOG_DEBUG, "%s:%d ads join: get dc ip=%s", copy.szKDCList);
    } else {
        // Not fatal: the join goes on, and FindWorkgroup can still use the DC list or the realm.
        QLIB_LOG(LOG_ERR, "%s:%d ads join: dc ip failed");
    }
    if (!FindWorkgroup(copy)) {
        return false;
    }
    if (WINICheckHostNameConflict(copy.szWorkgroup) == 1) {
        WINIState1Set("WINIAdsJoin", "Invalid workgroup name.");
        return false;
    }
    // The result is not used, so a conflict shows up in the log but does not stop the join.
    CheckDNSHostConflict(copy.szRealm);
    if (WINIDoKrb5Login(&copy, 1) != 0) {
        // A second login, with 0 as its last argument, is allowed only when the DC list holds a
        // "*". A list of named controllers, or an empty one, fails after the first login.
        bool wildcard = !Empty(copy.szDCList) && strchr(copy.szDCList, '*') != nullptr;
        if (!wildcard) {
            QLIB_LOG(LOG_ERR, "%s:%d krb5 login with ip failed");
            return false;
        }
        if (WINIDoKrb5Login(&copy, 0) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d krb5 login without ip failed");
            return false;
        }
    }
    // The second call is made only when the first fails. If both fail, Join goes on to the
    // NT4-style join with the same record, including what was filled in here.
    return WINIAdsJoinSetConf(&copy, 0) == 0 || WINIAdsJoinSetConf(&copy, 1) == 0;
}

// Whether the pid file names a process this join may stop: the fetch's own
// file (FetchPid), naming a process above init that leads its own group, as
// a fetcher does.
pid_t FetcherOf(const char *pidFile)
{
    int pid = domain::FetchPid(pidFile);
    // StopFetcher signals the negative number, that is, the whole group. An id of 1 would turn
    // into -1 and reach every process this one may signal, and a process that does not lead its
    // group would make the number name the wrong one. getpgid gives -1 for a process that has
    // ended, which is refused too.
    if (pid <= 1 || getpgid(pid) != pid) {
        return -1;
    }
    return pid;
}

bool Gone(pid_t pid)
{
    QLIBPROCINFO *info = nullptr;
    if (QLIBCProcGetByPid(pid, &info) != 0) {
        return true;
    }
    // A zombie has already ended and only waits for its own parent to collect it, so it counts as
    // gone.
    bool zombie = info->state == 'Z';
    QLIBCProcInfoFree(info);
    return zombie;
}

// Waits up to kStopWaitMs for a process that is no child of ours to end:
// on its descriptor, which tells of the end at once, where the kernel gives
// one, else by looking again every 50 ms.
void AwaitEnd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // No descriptor is given when the kernel lacks the call or the process is already gone. The
    // loop at the end then takes over, and Gone ends it at once in the second case.
    kest::base::UniqueFd ended(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (ended.Valid()) {
        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The time left is worked out anew in each round, so signals cannot stretch the wait:
            // an interruption after 1200 ms leaves 3800 ms. The monotonic clock keeps changes of
            // the system time out of it.
            long long left = kStopWaitMs - ((now.tv_sec - start.tv_sec) * 1000LL +
                                            (now.tv_nsec - start.tv_nsec) / 1000000);
            struct pollfd watch = {ended.Get(), POLLIN, 0};
            // poll gives 1 when the process has ended and 0 when the time is up, and both finish
            // the wait. Only an interruption by a signal goes round again.
            if (left <= 0 || poll(&watch, 1, static_cast<int>(left)) >= 0 || errno != EINTR) {
                return;
            }
        }
    }
#endif
    // At most 100 rounds of 50 ms make up the 5000 ms.
    for (int waited = 0; waited < kStopWaitMs && !Gone(pid); waited += 50) {
        kest::core::PauseMillis(50);
    }
}

// Stops an earlier list fetch with its whole process group. It is no child
// of ours: its end is waited for by watching it.
void StopFetcher(const char *pidFile)
{
    pid_t pid = FetcherOf(pidFile);
    // FetcherOf gives -1 for a refused file, and the test above 1 keeps that from becoming a
    // signal to process 1.
    if (pid > 1 && kill(-pid, SIGTERM) == 0) {
        AwaitEnd(pid);
    }
    // The pid file goes even when nothing was stopped, so a stale one does not outlive this call.
    unlink(pidFile);
}

void RemoveDatabases()
{
    DIR *dir = opendir(domain::kPrivateDir);
    if (dir == nullptr) {
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Only the beginning of the name is compared, so files with anything after these prefixes
        // are removed as well.
        if (name.rfind(".db.domain_user", 0) == 0 || name.rfind(".db.domain_group", 0) == 0) {
            unlink((std::string(domain::kPrivateDir) + "/" + name).c_str());
        }
    }
    closedir(dir);
}

// The fetch of the domain's users and groups, once winbindd is up.
void FetchLists()
{
    bool winbind = false;
    // Up to five looks with a pause of one second after each failed one, so about five seconds at
    // most.
    for (int check = 0; check < 5 && !winbind; ++check) {
        winbind = QLIBCProcIsAlive("winbindd") == 1;
        if (!winbind) {
            kest::core::PauseSeconds(1);
        }
    }
    if (!winbind) {
        QLIB_LOG(LOG_ERR, "%s:%d waitting winbindd start error");
    }
    // The refresh is tried even when winbindd was not seen; its absence is only logged.
    WINIDomainGroupListRefresh(1);
    WINIDomainUserListRefresh(1);
    QLIB_LOG(LOG_DEBUG, "%s:%d backup tdb");
    kest::core::Run({"/usr/kest/etc/rc.d/S80samba.sh", "bkptdb"});
}

void RefreshDomainLists(const WINI_JOIN_INFO &copy)
{
    WINISetWbinfoAuthUser(copy.szDomain, copy.szUser, copy.szPassword);
    // Both fetchers are stopped before the list and databases are deleted, or one still running
    // could write data of the earlier domain back.
    StopFetcher(KEST_DOMAIN_USER_PID_FILE);
    StopFetcher(KEST_DOMAIN_GROUP_PID_FILE);
    unlink(domain::kDomainList);
    RemoveDatabases();
    WINITrustDomainInfoUpdate();
    // The fetch can take long, so it runs detached and the join does not wait for it. A failure to
    // start it is logged and leaves the join successful.
    if (!kest::core::DetachWork(FetchLists)) {
        QLIB_LOG(LOG_ERR, "%s:%d fork process to get domain user/group info fail");
    }
}

// The texts that go into the settings files. The name a leave returns to
// has its own test (WorkgroupNameValid) of which brackets are part; here it
// is only kept from holding control characters.
bool TextsSafe(const WINI_JOIN_INFO &copy)
{
    if (copy.join) {
        return domain::JoinTextsSafe(copy);
    }
    // The domain is taken out of a copy of the record, because JoinTextsSafe skips a null domain
    // but would refuse brackets in it. ControlFree then tests the real one.
    WINI_JOIN_INFO others = copy;
    others.szDomain = nullptr;
    bool safe = domain::JoinTextsSafe(others) && domain::ControlFree(copy.szDomain);
    if (!safe) {
        // ControlFree sets no error of its own, so it is set here for both tests.
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    }
    return safe;
}

// A name that may name the workgroup the appliance returns to.
bool WorkgroupNameValid(const char *name)
{
    // strpbrk gives null when none of these characters occurs: "HOME.LAN" passes, "HOME/LAN" does
    // not.
    return strpbrk(name, ";=\"><*+:\\|?,[]/") == nullptr;
}

// For a leave, szDomain holds the workgroup to return to. The first two failures return a plain -1
// because no settings have changed by then; from the nsswitch step on, a failure goes through
// Restore.
int Leave(WINI_JOIN_INFO &copy)
{
    if (!WorkgroupNameValid(copy.szDomain)) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) bad parameters\n");
        WINIState1Set(kStep, "Invalid workgroup name.");
        return -1;
    }
    // With keepSamba set the service is not stopped here, and KESTWinJoin1 skips the matching
    // start.
    if (!copy.keepSamba && KestWinNetwork(0) != 1) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) win network error:%x", QLIBCErrGet());
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    if (WININssOrderSet(0) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) modify nsswitch failed");
        WINIState1Set(kStep, domain::kErrorSystem);
        return Restore(true);
    }
    if (ErrWINISmbConfModify1(&copy, 0, 0) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) modify smb failed:%x", QLIBCErrGet());
        WINIState1Set(kStep, domain::kErrorSystem);
        return Restore(true);
    }
    return 0;
}

// Tries the Active Directory join and then the NT4-style one, checks that the controller can be
// reached, and stops Samba for the switch of nsswitch. Failures up to the stop use Restore(false),
// since the service was not taken down; the one after it uses Restore(true). On success Samba is
// left stopped for the caller.
int Join(WINI_JOIN_INFO &copy)
{
    QLIB_LOG(LOG_DEBUG, "%s:%d specify domain name=%s", copy.szDomain);
    char dc[256] = "";
    int dcFound;
    if (AdsJoin(copy)) {
        // Each kind of join has its own pair of keys for the controller's name, so the lookup has
        // to follow the join that succeeded.
        dcFound = WINIDomainInfoDCGet("ads:dc_name", "ads:mtime", dc, sizeof dc);
    } else if (WININt4Join(&copy) == 0) {
        dcFound = WINIDomainInfoDCGet("rpc:desthost", "rpc:mtime", dc, sizeof dc);
    } else {
        StartDcTest(copy);
        return Restore(false);
    }
    // The port test needs a controller's name. When none was found it is skipped and the join goes
    // on.
    if (dcFound == 1 && QLIBNetIsConnected(dc, 445, 5) != 1) {
        QLIB_LOG(
            LOG_ERR,
            "%s:%d 445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.",
            dc);
        WINIState1Set(
            kStep,
            "445/tcp is unreachable for DC. Please check the network and firewall settings.");
        StartDcTest(copy);
        return Restore(false);
    }
    if (KestWinNetwork(0) != 1) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) stop samba service failed\n");
        WINIState1Set(kStep, domain::kErrorSystem);
        return Restore(false);
    }
    kest::core::PauseSeconds(1);
    if (WININssOrderSet(1) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) modify nsswitch failed\n");
        WINIState1Set(kStep, domain::kErrorSystem);
        return Restore(true);
    }
    return 0;
}

}  // namespace

// Runs a join or a leave in fixed stages: note the old membership, check and copy the record, back
// up the files, change the settings, start Samba, then refresh the lists and tell others. The
// early stages return a plain -1. Once the backup exists, a failure that may have changed settings
// puts them back through Restore. Each call that ends well returns 0 with the state "success".
int KESTWinJoin1(const WINI_JOIN_INFO *pInfo)
{
    WINIState1Set(kStep, "start");
    if (pInfo == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) bad parameters");
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    // The old name, membership and SID are read before anything changes, because the notification
    // near the end needs them and a later query would see the new domain.
    char oldName[256] = "";
    int wasMember = 0;
    if (WINIQuery1(oldName, sizeof oldName, &wasMember, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get domain info.");
        return -1;
    }
    char oldSid[1024] = "";
    // The SID is asked for only when the machine was a member; otherwise oldSid stays empty and
    // hadSid is 0.
    int hadSid = wasMember && KESTDomSidGet(oldSid, sizeof oldSid) == 1 ? 1 : 0;
    // These checks have to come before Make, which builds strings from all three pointers; a null
    // one is not allowed there.
    if (pInfo->szDomain == nullptr || pInfo->szUser == nullptr || pInfo->szPassword == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) bad parameters");
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    JoinCopy working;
    if (!working.Make(*pInfo) || !TextsSafe(working.Info())) {
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    WINI_JOIN_INFO &copy = working.Info();
    // This is the last point at which a failure needs no restore.
    if (!Backup()) {
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    // Join and Leave have already restored what they changed and recorded the state, so nothing is
    // left to undo here.
    if ((copy.join ? Join(copy) : Leave(copy)) != 0) {
        return -1;
    }
    if (!copy.keepSamba && KestWinNetwork(1) != 1) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) KestWinNetwork fail");
        WINIState1Set(kStep, domain::kErrorSystem);
        return Restore(true);
    }
    // The user and group lists belong to a domain, so a leave fetches none. This comes after the
    // start of Samba because the fetch looks for a running winbindd.
    if (copy.join) {
        RefreshDomainLists(copy);
    }
    unlink(kCannotConnect);
    WINIDirSvsNotify(oldName, oldSid, wasMember, hadSid);
    if (WINISetDomainJoined(copy.join) != 0) {
        // The settings are already in force at this point, so failing to save the flag is logged
        // and the result stays a success.
        QLIB_LOG(LOG_ERR, "%s:%d Failed to save domain info." QLIB_ERR_FMT, QLIB_ERR_ARGS);
    }
    WINIState1Set(kStep, "success");
    return 0;
}
