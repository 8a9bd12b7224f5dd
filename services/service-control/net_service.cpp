// Daemon control: the table of services and what each action does to them.

#include <array>
#include <csignal>
#include <cstdint>
#include <string>

#include "err_keeper.h"
#include "file_trust.h"
#include "kest_afp.h"
#include "kest_ftp.h"
#include "kest_net_service.h"
#include "kest_service_action.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_plugin.h"
#include "qlib_proc.h"
#include "shared_names.h"
#include "wini.h"

namespace {

constexpr const char *kRcDir = "/usr/kest/etc/rc.d/";

// Runs one rc.d script with one word, such as "S80samba.sh stop". Its callers take a negative
// result as a script that did not run and anything else as its exit status.
int RunScript(const char *name, const char *word)
{
    std::string path = std::string(kRcDir) + name;
    return QLIBCProcExec(path.c_str(), word, nullptr, nullptr, nullptr);
}

bool Hup(const char *pidFile)
{
    return QLIBCProcSignalByPidFile(pidFile, SIGHUP) == 0;
}

// ---- Services that are more than a script ----
// Each gives the result bits of what it handled; `bit` is its row's.

uint32_t AfpReload(uint32_t bit, int)
{
    // Nothing to reload while afpd serves no transport or is not running.
    if (KESTAFPNetworkQuery() <= 0 || KESTAFPIsRunning() != 1 || !Hup("/var/run/afpd.pid")) {
        return 0;
    }
    // papd is signalled only after afpd got its HUP, and the bit needs both: killall exits nonzero
    // when it finds no papd.
    return QLIBCProcExec("/usr/bin/killall", "-HUP", "papd", nullptr, nullptr) == 0 ? bit : 0;
}

uint32_t SambaReload(uint32_t bit, int)
{
    if (WINIIsRunSamba() != 1) {
        return 0;
    }
    bool ok = Hup("/var/run/nmbd.pid");
    // Hup stands before ok so that smbd is signalled even when nmbd could not be; with the
    // operands swapped, && would skip the call. The same goes for winbindd below.
    ok = Hup("/var/run/smbd.pid") && ok;
    if (QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "domainjoined", "yes", 0) == 1) {
        ok = Hup("/var/run/winbindd.pid") && ok;
    }
    return ok ? bit : 0;
}

// What Samba serves a domain user changes with it.
void ClearDomainShareCaches()
{
    WINIWebfmValidShareClear();
}

uint32_t FtpReload(uint32_t bit, int)
{
    if (KESTServiceFTPIsEnabled() != 1) {
        return 0;
    }
    return QLIBCProcExec("/usr/bin/killall", "-HUP", "ftpd", nullptr, nullptr) == 0 ? bit : 0;
}

uint32_t Sftp(uint32_t bit, int action)
{
    // Indexed by action - 1, as Row::plans is, so the entries have to stay in the order stop,
    // start, restart, reload.
    constexpr int kSftpActions[] = {KEST_SFTP_STOP, KEST_SFTP_START, KEST_SFTP_RESTART,
                                    KEST_SFTP_RELOAD};
    return KESTSFTPServiceAction(kSftpActions[action - 1]) == 0 ? bit : 0;
}

uint32_t NetBackup(uint32_t bit, int action)
{
    constexpr const char *kCancelTasks = "/usr/kest/bin/backup_taskcancel_all";
    // This comes before the check for an enabled service, so a stop cancels tasks even when the
    // service is switched off. The outcome of the cancelling does not count.
    if (action == KEST_SERVICE_STOP && QLIBCFileExist(kCancelTasks)) {
        QLIBCProcExec(kCancelTasks, nullptr, nullptr, nullptr, nullptr);
    }
    if (KESTNetBkpServiceIsEnabled() != 1) {
        return 0;
    }
    return KESTNetBkpServiceAction(action) == 0 ? bit : 0;
}

uint32_t NfsReload(uint32_t bit, int)
{
    // The kernel server's threads; the pattern matches their name only.
    if (QLIBCProcIsAlive("\\[nfsd\\]") != 1) {
        // Without server threads there is nothing to export again, and that counts as handled,
        // whereas AfpReload and SambaReload give 0 for a service that is not running.
        return bit;
    }
    return QLIBCProcExec("/usr/sbin/exportfs", "-ar", nullptr, nullptr, nullptr) >= 0 ? bit : 0;
}

// Its row in kRows has the result 0, so the bit returned here adds nothing to what the caller
// sees.
uint32_t RemoveRecoveryMarkers(uint32_t bit, int)
{
    kest::core::ClearSharedMarker(KEST_NET_RECOVER_MARKER);
    kest::core::ClearSharedMarker(KEST_NET_RECOVER_STATUS_MARKER);
    return bit;
}

// ---- The database group ----
// PostgreSQL, MySQL and the daemons that use them stop and start together,
// each counted with its own result bit.

struct Member {
    const char *script;
    uint32_t result;
};

constexpr Member kPgsql = {"S20pgsql.sh", KEST_SERVICE_DONE_PGSQL};
constexpr Member kMysql = {"S21mysql.sh", KEST_SERVICE_DONE_MYSQL};
constexpr Member kLogd = {"S23kestlogd.sh", KEST_SERVICE_DONE_LOG};
constexpr Member kIndexd = {"S66kestindexd.sh", KEST_SERVICE_DONE_INDEXING};
constexpr Member kWmq = {"S86kestwmq.sh", KEST_SERVICE_DONE_WEB_ADMIN};
constexpr Member kWatchpost = {"S82watchpost.sh", KEST_SERVICE_DONE_CAMERA};

// One script run within a group sequence. A step that is not counted still runs but adds no bit,
// as with the stops of a restart, where the member's later start decides.
struct GroupStep {
    const Member *member;
    const char *word;
    bool counted;
};

// The daemons that use the databases stop before PostgreSQL and MySQL do, so none of them runs on
// without its database; kGroupStart brings the databases up first for the same reason.
constexpr GroupStep kGroupStop[] = {
    {&kWatchpost, "stop", true}, {&kWmq, "stop", true},   {&kIndexd, "stop", true},
    {&kLogd, "stop", true},      {&kPgsql, "stop", true}, {&kMysql, "stop", true},
};
constexpr GroupStep kGroupStart[] = {
    {&kPgsql, "start", true},  {&kMysql, "start", true}, {&kLogd, "start", true},
    {&kIndexd, "start", true}, {&kWmq, "start", true},   {&kWatchpost, "start", true},
};
// Restart and reload: the users stop, the databases restart, the users start.
constexpr GroupStep kGroupRestart[] = {
    {&kWatchpost, "stop", false}, {&kWmq, "stop", false},     {&kIndexd, "stop", false},
    {&kLogd, "stop", false},      {&kPgsql, "restart", true}, {&kMysql, "restart", true},
    {&kLogd, "start", true},      {&kIndexd, "start", true},  {&kWmq, "start", true},
    {&kWatchpost, "start", true},
};

// Runs the steps in table order and goes on after a failure. A counted step adds its member's bit
// when the script ran, even with a nonzero exit status. The array comes by reference so that N
// follows from the table.
template <size_t N>
uint32_t RunGroup(const GroupStep (&steps)[N])
{
    uint32_t handled = 0;
    for (const GroupStep &step : steps) {
        if (RunScript(step.member->script, step.word) >= 0 && step.counted) {
            handled |= step.member->result;
        }
    }
    return handled;
}

// The row's own bit is ignored, being 0 in kRows: the result is made of the members' bits. Restart
// and reload both take the default branch.
uint32_t DatabaseGroup(uint32_t, int action)
{
    switch (action) {
    case KEST_SERVICE_STOP:
        return RunGroup(kGroupStop);
    case KEST_SERVICE_START:
        return RunGroup(kGroupStart);
    default:
        return RunGroup(kGroupRestart);
    }
}

// ---- The table ----

// When a service counts as handled: its script ran (gave an exit status,
// whatever it was), exited 0, or in any case.
enum class Rule { kNever, kRan, kExitZero, kAlways };

// What one action does to one row's service: its scripts with a word (and
// a second word after it), a signal through a pid file, or a handler.
struct Plan {
    const char *word = nullptr;
    const char *secondWord = nullptr;
    bool secondNeedsFirst = false;  // the second word runs only when the first ran
    const char *pidFile = nullptr;  // HUP instead of a script
    // With the default kNever, an empty Plan neither does nor reports anything, which is what
    // Nothing() relies on.
    Rule rule = Rule::kNever;
    // Gets the row's result bit and the action, and returns the handled bits itself; the rule is
    // not applied to it.
    uint32_t (*handler)(uint32_t bit, int action) = nullptr;
    void (*afterwards)() = nullptr;  // whatever the outcome
};

// Under the default rule a script that exits with 1 still counts as handled; kExitZero is for rows
// where the exit status matters.
constexpr Plan Script(const char *word, Rule rule = Rule::kRan)
{
    Plan plan;
    plan.word = word;
    plan.rule = rule;
    return plan;
}

// The start runs whatever became of the stop, and its status alone is held against the rule.
constexpr Plan StopThenStart(Rule rule)
{
    Plan plan = Script("stop", rule);
    plan.secondWord = "start";
    return plan;
}

// When the stop could not run, the start is left out and the stop's negative status fails kRan, so
// the row reports nothing.
constexpr Plan StartIfStopRan()
{
    Plan plan = StopThenStart(Rule::kRan);
    plan.secondNeedsFirst = true;
    return plan;
}

constexpr Plan Signal(const char *pidFile, Rule rule)
{
    Plan plan;
    plan.pidFile = pidFile;
    plan.rule = rule;
    return plan;
}

constexpr Plan Call(uint32_t (*handler)(uint32_t, int))
{
    Plan plan;
    plan.handler = handler;
    return plan;
}

// Touches no service: the row's result bit is reported merely because the request had its bit.
constexpr Plan Report()
{
    Plan plan;
    plan.rule = Rule::kAlways;
    return plan;
}

constexpr Plan Nothing()
{
    return Plan();
}

constexpr Plan Then(Plan plan, void (*afterwards)())
{
    plan.afterwards = afterwards;
    return plan;
}

// Stop, start, restart, reload.
using Plans = std::array<Plan, 4>;

struct Row {
    uint32_t mask;
    bool inDatabaseGroup;  // left to the group when the request has its bit
    // Run in this order up to the first null; slots a row leaves out are null.
    const char *scripts[2];
    // Rows may share a bit, as the three web server rows do; it then says that at least one of
    // them was handled.
    uint32_t result;
    // Indexed by action - 1, so the order of the four entries is fixed.
    Plans plans;
};

// A daemon with nothing to reload.
constexpr Plans PlainPlans()
{
    return {Script("stop"), Script("start"), Script("restart"), Nothing()};
}

// One whose restart starts it only after a stop that ran.
constexpr Plans StopStartPlans()
{
    return {Script("stop"), Script("start"), StartIfStopRan(), Nothing()};
}

// In the order the services are acted on.
constexpr Row kRows[] = {
    {KEST_SERVICE_AFP,
     false,
     {"S81atalk.sh"},
     KEST_SERVICE_DONE_AFP,
     {Script("stop", Rule::kExitZero), Script("start", Rule::kAlways),
      StopThenStart(Rule::kExitZero), Call(AfpReload)}},
    {KEST_SERVICE_SAMBA,
     false,
     {"S80samba.sh"},
     KEST_SERVICE_DONE_SAMBA,
     {Script("stop"), Then(Script("start"), ClearDomainShareCaches),
      Then(StopThenStart(Rule::kRan), ClearDomainShareCaches),
      Then(Call(SambaReload), ClearDomainShareCaches)}},
    {KEST_SERVICE_FTP,
     false,
     {"S99ftpd.sh"},
     KEST_SERVICE_DONE_FTP,
     {Script("stop"), Script("start"), Script("restart"), Call(FtpReload)}},
    {KEST_SERVICE_SFTP,
     false,
     {},
     KEST_SERVICE_DONE_SFTP,
     {Call(Sftp), Call(Sftp), Call(Sftp), Call(Sftp)}},
    {KEST_SERVICE_WEB_ADMIN,
     true,
     {"S86kestwmq.sh"},
     KEST_SERVICE_DONE_WEB_ADMIN,
     {Script("stop"), Script("start"), Script("restart"), Script("restart")}},
    {KEST_SERVICE_REPORT_ANY,
     true,
     {},
     KEST_SERVICE_DONE_REPORT_ANY,
     {Report(), Report(), Report(), Report()}},
    {KEST_SERVICE_INDEXING,
     true,
     {"S66kestindexd.sh"},
     KEST_SERVICE_DONE_INDEXING,
     {Script("stop"), Script("start"), Script("restart"), Script("restart")}},
    {KEST_SERVICE_DATABASES,
     false,
     {},
     0,
     {Call(DatabaseGroup), Call(DatabaseGroup), Call(DatabaseGroup), Call(DatabaseGroup)}},
    {KEST_SERVICE_NET_BACKUP,
     false,
     {},
     KEST_SERVICE_DONE_NET_BACKUP,
     {Call(NetBackup), Call(NetBackup), Nothing(), Nothing()}},
    {KEST_SERVICE_WEB_SYSTEM,
     false,
     {"S97apache-sys.sh"},
     KEST_SERVICE_DONE_WEB_SERVERS,
     {Script("stop"), Script("start"), Script("restart"),
      Signal("/var/run/httpd-sys.pid", Rule::kRan)}},
    {KEST_SERVICE_WEB_USER,
     false,
     {"S97apache-user.sh"},
     KEST_SERVICE_DONE_WEB_SERVERS,
     {Script("stop"), Script("start"), Script("restart"),
      Signal("/var/run/httpd-user.pid", Rule::kRan)}},
    {KEST_SERVICE_WEBDAV,
     false,
     {"S97apache-webdav.sh"},
     KEST_SERVICE_DONE_WEB_SERVERS,
     {Script("stop"), Script("start"), Script("restart"),
      Signal("/var/run/httpd-webdav.pid", Rule::kExitZero)}},
    {KEST_SERVICE_REPORT_STOP_START,
     true,
     {},
     KEST_SERVICE_DONE_REPORT_STOP_START,
     {Report(), Report(), Nothing(), Nothing()}},
    {KEST_SERVICE_PRINTING,
     false,
     {"S55cupsd.sh", "S56gcpd.sh"},
     KEST_SERVICE_DONE_PRINTING,
     {Script("stop", Rule::kExitZero), Script("start", Rule::kExitZero),
      Script("restart", Rule::kExitZero), Script("reload", Rule::kExitZero)}},
    {KEST_SERVICE_CRON,
     false,
     {"S04crond.sh"},
     KEST_SERVICE_DONE_CRON,
     {Script("stop"), Script("start"), StartIfStopRan(),
      Signal("/var/run/crond.pid", Rule::kExitZero)}},
    {KEST_SERVICE_THUMBNAIL,
     false,
     {"S77kestmkthumbd.sh"},
     KEST_SERVICE_DONE_THUMBNAIL,
     StopStartPlans()},
    {KEST_SERVICE_VIDEO_CONVERSION,
     false,
     {"S88kestmkflvd.sh"},
     KEST_SERVICE_DONE_VIDEO_CONVERSION,
     StopStartPlans()},
    {KEST_SERVICE_CAMERA, true, {"S82watchpost.sh"}, KEST_SERVICE_DONE_CAMERA, StopStartPlans()},
    {KEST_SERVICE_NFS,
     false,
     {"S83nfsd.sh"},
     KEST_SERVICE_DONE_NFS,
     {Script("stop"), Script("start"), Script("restart"), Call(NfsReload)}},
    {KEST_SERVICE_RECOVERY_MARKERS,
     false,
     {},
     0,
     {Call(RemoveRecoveryMarkers), Nothing(), Nothing(), Nothing()}},
    {KEST_SERVICE_ANNOUNCER, false, {"S99avahi.sh"}, KEST_SERVICE_DONE_ANNOUNCER, PlainPlans()},
    {KEST_SERVICE_RELAY,
     false,
     {"S13kestrelayd.sh"},
     KEST_SERVICE_DONE_RELAY,
     {Script("stop"), Script("start"), Script("restart"), Script("hup")}},
    // Also run by the database group: a request with both bits runs it twice.
    {KEST_SERVICE_LOG,
     false,
     {"S23kestlogd.sh"},
     KEST_SERVICE_DONE_LOG,
     {Script("stop", Rule::kExitZero), Script("start", Rule::kExitZero),
      Script("restart", Rule::kExitZero), Nothing()}},
    {KEST_SERVICE_ISCSI, false, {"S78iscsitrg.sh"}, KEST_SERVICE_DONE_ISCSI, PlainPlans()},
    {KEST_SERVICE_LDAP_CLIENT, false, {"S11nslcd.sh"}, KEST_SERVICE_DONE_LDAP_CLIENT, PlainPlans()},
    {KEST_SERVICE_LDAP_SERVER, false, {"S10slapd.sh"}, KEST_SERVICE_DONE_LDAP_SERVER, PlainPlans()},
    {KEST_SERVICE_PPPOE_RELAY,
     false,
     {"S02pppoerelay.sh"},
     KEST_SERVICE_DONE_PPPOE_RELAY,
     PlainPlans()},
};

// A status of 3 meets kRan and kAlways but not kExitZero; -1 meets kAlways alone.
bool Meets(Rule rule, int status)
{
    switch (rule) {
    case Rule::kRan:
        return status >= 0;
    case Rule::kExitZero:
        return status == 0;
    case Rule::kAlways:
        return true;
    default:
        return false;
    }
}

// Runs the plan's words on each of the row's scripts: handled when one of
// them meets the rule (with two words, by the second's outcome).
bool RunScripts(const Row &row, const Plan &plan)
{
    bool handled = false;
    for (const char *script : row.scripts) {
        if (script == nullptr) {
            break;
        }
        int status = RunScript(script, plan.word);
        // With secondNeedsFirst, a stop that exits with 1 is still followed by the start, while a
        // stop that gave -1 is not and leaves -1 as the status to judge.
        if (plan.secondWord != nullptr && (!plan.secondNeedsFirst || status >= 0)) {
            status = RunScript(script, plan.secondWord);
        }
        // An earlier script's success is kept: for printing, exit statuses 0 and 1 from the two
        // scripts still count as handled.
        handled = Meets(plan.rule, status) || handled;
    }
    return handled;
}

// Carries out the row's plan for one action and returns the handled bits. The kinds of plan are
// tried in a fixed order, handler, pid file, script word, bare rule, so a plan with two of them
// set would use only the first. Report() and Nothing() both end in the last branch, where the rule
// tells them apart.
uint32_t Act(const Row &row, int action)
{
    const Plan &plan = row.plans[static_cast<size_t>(action - 1)];
    uint32_t handled = 0;
    if (plan.handler != nullptr) {
        handled = plan.handler(row.result, action);
    } else if (plan.pidFile != nullptr) {
        // The outcome as kill's exit status: 0 when the signal was sent.
        int status = Hup(plan.pidFile) ? 0 : 1;
        // The status is only ever 0 or 1 here, so a kRan row counts as handled even when the
        // signal could not be sent; kExitZero requires that it was.
        handled = Meets(plan.rule, status) ? row.result : 0;
    } else if (plan.word != nullptr) {
        handled = RunScripts(row, plan) ? row.result : 0;
    } else {
        handled = plan.rule == Rule::kAlways ? row.result : 0;
    }
    if (plan.afterwards != nullptr) {
        plan.afterwards();
    }
    return handled;
}

// Walks kRows from top to bottom, so the table and not the order of the mask bits decides which
// service comes first, and joins the rows' result bits.
uint32_t ActOnRows(uint32_t mask, int action)
{
    uint32_t handled = 0;
    for (const Row &row : kRows) {
        // When the databases bit is set, the group already runs the scripts of web administration,
        // indexing and camera, so their rows are passed over to avoid a second run. The two report
        // rows carry the flag too and then report nothing. Without that bit, each of these rows
        // acts by itself.
        if ((mask & row.mask) == 0 ||
            (row.inDatabaseGroup && (mask & KEST_SERVICE_DATABASES) != 0)) {
            continue;
        }
        handled |= Act(row, action);
    }
    return handled;
}

// ---- Network changes ----

struct Widening {
    // A change bit and the request bits it adds.
    uint32_t change;
    uint32_t services;
};

// Request bits no row acts on, which an MTU change sets all the same.
constexpr uint32_t kBitsOfNoRow = (1u << 27) | (1u << 28) | (1u << 29) | (1u << 30);

// Written out by hand: a row added to kRows is reached by an MTU change only when its bit is added
// here too.
constexpr uint32_t kEveryRowBit =
    KEST_SERVICE_AFP | KEST_SERVICE_WEB_ADMIN | KEST_SERVICE_SAMBA | KEST_SERVICE_CRON |
    KEST_SERVICE_FTP | KEST_SERVICE_DATABASES | KEST_SERVICE_WEB_USER | KEST_SERVICE_THUMBNAIL |
    KEST_SERVICE_NET_BACKUP | KEST_SERVICE_REPORT_STOP_START | KEST_SERVICE_PRINTING |
    KEST_SERVICE_REPORT_ANY | KEST_SERVICE_INDEXING | KEST_SERVICE_CAMERA |
    KEST_SERVICE_VIDEO_CONVERSION | KEST_SERVICE_NFS | KEST_SERVICE_RECOVERY_MARKERS |
    KEST_SERVICE_ANNOUNCER | KEST_SERVICE_RELAY | KEST_SERVICE_LOG | KEST_SERVICE_ISCSI |
    KEST_SERVICE_PPPOE_RELAY | KEST_SERVICE_WEBDAV | KEST_SERVICE_LDAP_CLIENT |
    KEST_SERVICE_LDAP_SERVER | KEST_SERVICE_SFTP | KEST_SERVICE_WEB_SYSTEM;

// The MTU entry keeps the databases bit, so the scripts of web administration and camera recording
// still run as members of the group, although their own bits are masked out.
constexpr Widening kWidenings[] = {
    {KEST_NET_CHANGE_IP, KEST_SERVICE_AFP | KEST_SERVICE_SAMBA | KEST_SERVICE_FTP |
                             KEST_SERVICE_ANNOUNCER | KEST_SERVICE_RELAY | KEST_SERVICE_ISCSI |
                             KEST_SERVICE_PPPOE_RELAY},
    {KEST_NET_CHANGE_HOSTNAME,
     KEST_SERVICE_AFP | KEST_SERVICE_SAMBA | KEST_SERVICE_ANNOUNCER | KEST_SERVICE_PPPOE_RELAY},
    // Every service but web administration, the report of any action, camera
    // recording, the LDAP daemons and the system web server.
    {KEST_NET_CHANGE_MTU, (kEveryRowBit & ~(KEST_SERVICE_WEB_ADMIN | KEST_SERVICE_REPORT_ANY |
                                            KEST_SERVICE_CAMERA | KEST_SERVICE_LDAP_CLIENT |
                                            KEST_SERVICE_LDAP_SERVER | KEST_SERVICE_WEB_SYSTEM)) |
                              kBitsOfNoRow},
};

// Only adds bits: what the caller asked for stays, and an IP change together with a host name
// change gives the union of both entries.
uint32_t Widen(uint32_t mask, uint32_t changeBits)
{
    for (const Widening &widening : kWidenings) {
        if ((changeBits & widening.change) != 0) {
            mask |= widening.services;
        }
    }
    return mask;
}

// The "service" plugin scripts see the change, the action and the result.
struct ServicePlugin {
    QLIBPLUGIN plugin;
    uint32_t changeBits;
    uint32_t action;
    // Still 0 when the PRE scripts run; the services' result is filled in before the POST scripts.
    uint32_t result;
};

// Called before each of the two plugin runs. The second call is there for RESULT, as the other
// values have not changed since the first.
void SetPluginArgs(ServicePlugin *ctx)
{
    QLIBPluginSetIntArg(&ctx->plugin, "SERVICE_IP_CHANGE",
                        (ctx->changeBits & KEST_NET_CHANGE_IP) ? 1 : 0);
    QLIBPluginSetIntArg(&ctx->plugin, "SERVICE_HOSTNAME_CHANGE",
                        (ctx->changeBits & KEST_NET_CHANGE_HOSTNAME) ? 1 : 0);
    QLIBPluginSetIntArg(&ctx->plugin, "SERVICE_MTU_CHANGE",
                        (ctx->changeBits & KEST_NET_CHANGE_MTU) ? 1 : 0);
    QLIBPluginSetIntArg(&ctx->plugin, "SERVICE_DAEMON_ACTION", static_cast<int>(ctx->action));
    QLIBPluginSetIntArg(&ctx->plugin, "RESULT", static_cast<int>(ctx->result));
}

}  // namespace

// Applies one action to the services in the mask and returns the joined result bits, or -1 on a
// bad request, a failed lock or a failed plugin setup. When pChange is given, its change bits
// widen the mask and the "service" plugins run before and after the services.
int QLIBNetService(uint32_t mask, int action, const QLIB_NET_CHANGE_INFO *pChange)
{
    uint32_t changeBits = pChange != nullptr ? pChange->changeBits : 0;
    // An empty mask is accepted along with change bits, since Widen then supplies the services.
    if (mask == 0 && changeBits == 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d):  bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Such an action gives 0 before the lock is taken. The check also keeps action - 1 within the
    // four plans of a row and within kSftpActions.
    if (action < KEST_SERVICE_STOP || action > KEST_SERVICE_RELOAD) {
        return 0;
    }
    // Held over the PRE scripts and all service actions, so that two requests do not interleave
    // their stops and starts. The POST scripts run after the release.
    if (QLIBCFileLock(QLIB_LOCK_SRVMGR | QLIB_LOCK_EXCLUSIVE, 5) < 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): lock failed");
        return -1;
    }
    ServicePlugin ctx = {};
    bool plugins = false;
    int result = 0;
    if (pChange != nullptr) {
        if (QLIBPluginInit("service", "service", &ctx.plugin) != 0) {
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
            QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin init" QLIB_ERR_FMT, QLIB_ERR_ARGS);
            // No service is touched in this case, but control still passes through the unlock and
            // QLIBPluginExit below, which an early return would skip.
            result = -1;
        } else {
            plugins = true;
            ctx.changeBits = changeBits;
            ctx.action = static_cast<uint32_t>(action);
            SetPluginArgs(&ctx);
            // A failing PRE script is only logged and cannot veto the action.
            if (QLIBPluginAction(QLIB_PLUGIN_ACTION_PRE, &ctx.plugin) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Fail to execute service plugin (PRE)");
            }
            // Done only once the plugins are set up; the scripts are given the change bits, not
            // the widened mask.
            mask = Widen(mask, changeBits);
        }
    }
    if (result == 0) {
        result = static_cast<int>(ActOnRows(mask, action));
    }
    // Released on every path, also when the plugins could not be set up.
    QLIBCFileUnlock(QLIB_LOCK_SRVMGR);

    if (pChange != nullptr) {
        // The caller sees the error state of the services, not of the hooks.
        kest::core::ErrKeeper keep;
        // POST scripts run only when the setup worked, and result then holds the services' bits
        // and not the setup's -1.
        if (plugins) {
            ctx.result = static_cast<uint32_t>(result);
            SetPluginArgs(&ctx);
            if (QLIBPluginAction(QLIB_PLUGIN_ACTION_POST, &ctx.plugin) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Fail to execute service plugin (POST)");
            }
        }
        // Also reached after a failed QLIBPluginInit; ctx was zeroed at its definition, so the
        // plugin structure is never uninitialised memory.
        if (QLIBPluginExit(&ctx.plugin) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin exit" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        }
    }
    return result;
}
