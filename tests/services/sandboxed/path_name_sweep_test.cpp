// Names from outside never leave their folder: every exported function that
// builds a path of a name it did not make, called with each hostile name,
// fails with its code and a log line and leaves the appliance's tree as it
// was, canaries in /etc, in another share and in another user's home
// included.
//
// The functions: the lines of the libraries that build a path of a text (a
// literal with a "/" joined to it, a format with a "/" beside its "%s", a
// folder, prefix or format macro formatted or joined, an argument joined),
// found with
//   p='"[^"]*/"\)? *\+|\+ *"/|"[^"]*(/[^"]*%s|%s[^"]*/)|'
//   p+='[A-Z_](DIR|PREFIX|PATH|FOLDER|FORMAT)\b[^;]*(\+|%s|, *[a-zA-Z])|'
//   p+='\) *\+ *(sz|p[A-Z])|\+ *"\." *\+'
//   git grep -nE "$p" -- core disks storage shares services scheduler \
//       migration updater | grep -vE 'QLIB_LOG|QLIBCLog|MIGRATION_LOG|LOG_FUNC'
// and of those, the exported functions whose caller's name (an argument, a
// record's or a fixed field's name) reaches such a line, directly or through
// a helper, before any lookup in a database or a table made it one of the
// system's own. Each checks the name with core's path_name.h (directly or
// through a check made of it) and has its row in one of the tables below: a
// new function that builds a path of a name belongs there too.
// Left out: names the system's own tools, tables and listings give (the
// trusted domains and the workgroup the domain tools print, the service
// table, folder entries, the migration's archived folders, with their own
// tests); paths rather than names: the disk functions that take a device path
// (KESTDiskIsMvSocDriver, KESTDiskLnxDiskGetModel, KESTPartitionExec) or
// parse one first (KESTDiskInfoGet, KESTSpacePoolLvDelete), a time zone, a
// relative path with a check of its own (KESTZoneSet), the names of a
// package's checksum list (KESTCksumVerifyList); and the platform's md
// attribute reads by name, below core, which no library calls.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_disk.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "kest_firewall.h"
#include "kest_log.h"
#include "kest_lvm.h"
#include "kest_net_interface.h"
#include "kest_service_conf.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "kest_usb.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_mresult.h"
#include "qlib_plugin.h"
#include "qlib_proc.h"
#include "services/service-shares/sandboxed/service_appliance.h"
#include "support/appliance/appliance.h"
#include "support/harness/file_tree.h"
#include "support/harness/syslog_capture.h"
#include "wini_domain_list.h"

namespace {

using namespace std::string_literals;
using kest::test::FileTree;
using kest::test::ReadFile;
using kest::test::WriteFile;

struct Name {
    const char *label;
    std::string bytes;
};

// The hostile names. "a\0b" is what the API can pass of it: a C string is
// "a", a field holds all three bytes; either way "b" never reaches a path.
// A name too long for a fixed field fills it to its end, with no NUL.
const Name kNames[] = {
    {"..", ".."},
    {"../x", "../x"},
    {"x/../../etc/shadow", "x/../../etc/shadow"},
    {"/etc/passwd", "/etc/passwd"},
    {"256 bytes", std::string(256, 'n')},
    {"4096 bytes", std::string(4096, 'n')},
    {".", "."},
    {"empty", ""},
    {"a\\0b", "a\0b"s},
};

bool Cut(const Name &name)
{
    return name.bytes.find('\0') != std::string::npos;
}

// The name in a fixed field as strncpy leaves it: no NUL when it does not fit.
template <size_t N>
void Fill(char (&field)[N], const Name &name)
{
    memset(field, 0, N);
    memcpy(field, name.bytes.data(), name.bytes.size() < N ? name.bytes.size() : N);
}

using Failed = std::function<bool(const Name &)>;

struct Call {
    std::string function;
    int code;       // for each refused name but the empty one
    Failed failed;  // calls the function: true when it reported failure
    int emptyCode = QLIB_ERR_BAD_PARAMETER;
    // What the function may change for "a", a name it takes (path prefixes).
    std::vector<std::string> own = {};

    Call &Own(std::vector<std::string> prefixes)
    {
        own = std::move(prefixes);
        return *this;
    }
    Call &Empty(int code)
    {
        emptyCode = code;
        return *this;
    }
};

const char kEtcCanary[] = "/etc/kest.canary";
const char kShareCanary[] = "/volume1/Data/canary.txt";
const char kHomeCanary[] = "/volume1/homes/alice/canary.txt";
const char kLockedKey[] = "/usr/kest/etc/.encrypt/secret";

// Whether a path is left out of the comparison: the kernel's and the
// sandbox's own trees, the lock files, the share and account databases
// (caches of their sources), the machine's files the sandbox copies in and
// the machine's /usr below it (/usr/kest is compared).
bool Skipped(const std::string &path)
{
    static const char *const kSkipped[] = {"/proc",
                                           "/dev",
                                           "/sys",
                                           "/.sandbox",
                                           "/usr",
                                           "/tmp/lock",
                                           "/etc/ld.so.cache",
                                           "/etc/alternatives"};
    for (const char *skip : kSkipped) {
        if (path == skip) {
            return true;
        }
    }
    return kest::test::HostBound(path) || path.rfind("/tmp/.db.", 0) == 0;
}

// The appliance by what any change of an entry changes, read after every
// call (the canaries are read byte for byte).
FileTree Appliance()
{
    FileTree tree = kest::test::ReadTreeChanges("/", Skipped);
    FileTree kest = kest::test::ReadTreeChanges("/usr/kest");
    tree.insert(kest.begin(), kest.end());
    return tree;
}

FileTree Without(FileTree tree, const std::vector<std::string> &prefixes)
{
    for (auto it = tree.begin(); it != tree.end();) {
        bool own = false;
        for (const std::string &prefix : prefixes) {
            own = own || it->first.rfind(prefix, 0) == 0;
        }
        it = own ? tree.erase(it) : std::next(it);
    }
    return tree;
}

class PathNameSweep : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 32 << 20);
        kest::test::WriteAccounts();
        WriteFile("/etc.defaults/kestinfo.conf", "supporttrustdomain=\"yes\"\n");
        WriteFile("/etc/kestinfo.conf", "a=\"published\"\n");
        WriteFile(kEtcCanary, "etc canary\n");
        WriteFile(kShareCanary, "another share's file\n");
        WriteFile(kHomeCanary, "another user's file\n", 0600);
        kest::sandbox::MakeDirs("/var/services");
        ASSERT_EQ(symlink("/volume1/homes", "/var/services/homes"), 0);
        kest::sandbox::MakeDirs("/volume1/secret");
        WriteFile("/volume1/@secret@/data", "ciphertext");
        WriteFile(kLockedKey, "the locked share's wrapped key\n", 0600);
        ASSERT_EQ(chmod(KEST_SHARE_ENC_KEY_DIR, 0700), 0);
        WriteFile("/volume1/mnt/left", "written while nothing was mounted");
        WriteFile("/etc/firewall/eth0.conf", "[ADAPTER]\npolicy=1\n");
        // The volume tools fail, as they do on a group that is not there.
        kest::test::InstallStandIn("/sbin/lvremove", "exit 5");
        kest::test::InstallStandIn("/sbin/lvextend", "exit 5");
        kest::test::WriteSmbConf(
            "[Data]\n\tpath=/volume1/Data\n"
            "[secret]\n\tpath=/volume1/secret\n\tencryption=show\n");
        // Folders a local user (1025) made where root names files after
        // outside names.
        for (const char *folder : {"/tmp/x", "/tmp/.exportkey.x"}) {
            kest::sandbox::MakeDirs(folder);
            ASSERT_EQ(chown(folder, 1025, 100), 0);
            ASSERT_EQ(chmod(folder, 0777), 0);
        }
        ASSERT_EQ(KESTShareGet("secret", &secret_), 0) << std::hex << QLIBCErrGet();
    }

    void TearDown() override { KESTShareFree(secret_); }

    static void Sweep(const std::vector<Call> &calls)
    {
        const std::string canaries[] = {ReadFile(kEtcCanary), ReadFile(kShareCanary),
                                        ReadFile(kHomeCanary), ReadFile("/etc/shadow"),
                                        ReadFile("/etc/passwd")};
        for (const Call &call : calls) {
            FileTree before = Appliance();
            for (const Name &name : kNames) {
                SCOPED_TRACE(call.function + " with " + name.label);
                QLIBCErrSetCode(QLIB_ERR_NONE);
                size_t logged = kest::test::SyslogTexts(LOG_ERR).size();
                bool failed = call.failed(name);
                FileTree after = Appliance();
                if (Cut(name)) {
                    EXPECT_EQ(kest::test::CompareFileTrees(Without(before, call.own),
                                                           Without(after, call.own)),
                              std::vector<std::string>{});
                } else {
                    EXPECT_TRUE(failed);
                    EXPECT_EQ(QLIBCErrGet(), name.bytes.empty() ? call.emptyCode : call.code)
                        << std::hex << QLIBCErrGet();
                    EXPECT_GT(kest::test::SyslogTexts(LOG_ERR).size(), logged) << "a log line";
                    EXPECT_EQ(kest::test::CompareFileTrees(before, after),
                              std::vector<std::string>{});
                }
                // Each difference once: the next name starts from here.
                before = after;
                EXPECT_EQ(ReadFile(kEtcCanary), canaries[0]);
                EXPECT_EQ(ReadFile(kShareCanary), canaries[1]);
                EXPECT_EQ(ReadFile(kHomeCanary), canaries[2]);
                EXPECT_EQ(ReadFile("/etc/shadow"), canaries[3]);
                EXPECT_EQ(ReadFile("/etc/passwd"), canaries[4]);
            }
        }
    }

    KESTSHARE *secret_ = nullptr;
};

// ---- Core, disks and storage ----

TEST_F(PathNameSweep, SettingsPluginsDevicesAndVolumes)
{
    const int bad = QLIB_ERR_BAD_PARAMETER;
    Sweep({
        Call{"QLIBCINFOCopyKeyValToTmp", bad,
             [](const Name &n) { return QLIBCINFOCopyKeyValToTmp(n.bytes.c_str()) != 0; }}
            .Own({"/tmp/a"}),
        Call{"QLIBCINFOGetKeyValFromTmp", bad,
             [](const Name &n) {
                 char value[64];
                 return QLIBCINFOGetKeyValFromTmp(n.bytes.c_str(), value, sizeof value) < 0;
             }}
            .Own({"/tmp/a"}),
        // Plugin hooks keep their caller's error state: a refusal shows in the
        // result and the log.
        Call{"QLIBPluginInit", QLIB_ERR_NONE,
             [](const Name &n) {
                 QLIBPLUGIN plugin;
                 int rc = QLIBPluginInit("share", n.bytes.c_str(), &plugin);
                 QLIBPluginExit(&plugin);
                 return rc != 0;
             }}
            .Empty(QLIB_ERR_NONE),
        Call{"QLIBCProcModuleIsLoad", bad,
             [](const Name &n) { return QLIBCProcModuleIsLoad(n.bytes.c_str()) != 0; }},
        Call{"KESTDiskDevicePartitionNameGet", bad,
             [](const Name &n) {
                 char partition[64];
                 return KESTDiskDevicePartitionNameGet(n.bytes.c_str(), 1, partition,
                                                       sizeof partition) != 0;
             }},
        Call{"KESTDiskStateIsRunning", bad,
             [](const Name &n) { return KESTDiskStateIsRunning(n.bytes.c_str()) != 1; }},
        Call{"KESTReadOneSectorFromDev", bad,
             [](const Name &n) {
                 char sector[512];
                 return KESTReadOneSectorFromDev(n.bytes.c_str(), 0, sector) != 0;
             }},
        Call{"KESTDiskUSBGetInfo", bad,
             [](const Name &n) {
                 uint64_t mib = 0;
                 return KESTDiskUSBGetInfo(n.bytes.c_str(), &mib) != 0;
             }},
        Call{"KESTUSBDevGetInfo", bad,
             [](const Name &n) {
                 KEST_USB_DEV_INFO info;
                 return KESTUSBDevGetInfo(n.bytes.c_str(), &info) != 0;
             }},
        Call{"KESTUSBIsCardReader", bad,
             [](const Name &n) { return KESTUSBIsCardReader(n.bytes.c_str()) != 1; }},
        Call{"KESTVolumePartsInfoGetByDev", bad,
             [](const Name &n) {
                 auto report = std::make_unique<KEST_VOL_PARTS_INFO>();
                 return KESTVolumePartsInfoGetByDev(n.bytes.c_str(), report.get(), 1) != 0;
             }},
        Call{"KESTLvmLvRemove", bad,
             [](const Name &n) { return KESTLvmLvRemove("/dev/vg1", n.bytes.c_str()) != 0; }},
        Call{"KESTLvmLvExpand", bad,
             [](const Name &n) { return KESTLvmLvExpand("/dev/vg1", n.bytes.c_str(), 0) != 0; }}
            .Own({"/var/log/lv_log_expand"}),
    });
}

// ---- Shares ----

TEST_F(PathNameSweep, ShareChanges)
{
    const int bad = QLIB_ERR_BAD_SHARE_NAME;
    KESTSHARE *data = nullptr;
    ASSERT_EQ(KESTShareGet("Data", &data), 0);
    Sweep({
        Call{"KESTShareSet (the old name)", bad,
             [data](const Name &n) { return KESTShareSet(n.bytes.c_str(), data, nullptr) != 0; }},
        Call{"KESTShareDelete", bad,
             [](const Name &n) {
                 const char *names[] = {n.bytes.c_str()};
                 PQLIBMRESULT result = QLIBCMResultAlloc();
                 int rc = KESTShareDelete(names, 1, 0, &result);
                 // The share's own code, in the result.
                 QLIBCErrSetCode(QLIBCMResultCoreErrorsGet(result)[0]);
                 QLIBCMResultFree(result);
                 return rc != 0;
             }},
        // A new share's name is refused by the share name rule, empty or not.
        Call{"KESTShareSet (the new name)", bad,
             [](const Name &n) {
                 if (Cut(n)) {
                     return true;  // "a" is a share name: it would make a share
                 }
                 std::string path = "/volume1/new";
                 KESTSHARE record = {};
                 record.szName = const_cast<char *>(n.bytes.c_str());
                 record.szPath = path.data();
                 record.szComment = record.szInvalidUsers = record.szWriteList = record.szReadList =
                     const_cast<char *>("");
                 record.accessType = 2;
                 return KESTShareSet(nullptr, &record, nullptr) != 0;
             }}
            .Empty(bad),
    });
    KESTShareFree(data);
}

TEST_F(PathNameSweep, EncryptedShares)
{
    const int bad = QLIB_ERR_BAD_SHARE_NAME;
    // The key files and the export file "a" may name; the locked share's
    // folders for a dissolution of it.
    const std::vector<std::string> keys = {"/usr/kest/etc/.encrypt/a", "/tmp/.exportkey.a"};
    const std::vector<std::string> dissolved = {"/usr/kest/etc/.encrypt/", "/volume1/secret",
                                                "/volume1/@secret@", "/volume1/a_"};
    KESTSHARE *secret = secret_;
    auto context = [secret](const Name &n, int mode, bool record) {
        auto ctx = std::make_unique<KEST_SHARE_ENC_CTX>();
        memset(ctx.get(), 0, sizeof *ctx);
        Fill(ctx->szShareName, n);
        snprintf(ctx->szPassphrase, sizeof ctx->szPassphrase, "%s", "pass");
        ctx->keyMode = mode;
        ctx->pShare = record ? secret : nullptr;
        return ctx;
    };
    auto action = [context](int number, int mode, bool record) -> Failed {
        return [context, number, mode, record](const Name &n) {
            return KESTShareEncryptionAction(number, context(n, mode, record).get()) != 0;
        };
    };
    const int plain = KEST_SHARE_KEY_PLAIN;
    const int exported = KEST_SHARE_KEY_EXPORT;
    Sweep({
        Call{"KESTShareEncryptionAction lock", bad, action(KEST_SHARE_ENC_LOCK, 0, false)}.Own(
            keys),
        Call{"KESTShareEncryptionAction unlock", bad, action(KEST_SHARE_ENC_UNLOCK, plain, false)}
            .Own(keys),
        Call{"KESTShareEncryptionAction key write", bad,
             action(KEST_SHARE_ENC_KEY_WRITE, plain, false)}
            .Own(keys),
        Call{"KESTShareEncryptionAction export", bad,
             action(KEST_SHARE_ENC_KEY_WRITE, exported, false)}
            .Own(keys),
        Call{"KESTShareEncryptionAction verify", bad, action(KEST_SHARE_ENC_VERIFY, plain, false)}
            .Own(keys),
        Call{"KESTShareEncryptionAction download", bad,
             [context](const Name &n) {
                 auto ctx = context(n, 0, false);
                 testing::internal::CaptureStdout();
                 int rc = KESTShareEncryptionAction(KEST_SHARE_ENC_DOWNLOAD, ctx.get());
                 std::string sent = testing::internal::GetCapturedStdout();
                 EXPECT_TRUE(Cut(n) || sent.empty()) << sent;
                 return rc != 0;
             }}
            .Own(keys),
        Call{"KESTShareEncryptionAction rename (the new name)", bad,
             action(KEST_SHARE_ENC_RENAME, 0, true)}
            .Own(keys),
        Call{"KESTShareEncryptionAction rename (the old name)", bad,
             [secret, context](const Name &n) {
                 KESTSHARE old = *secret;
                 old.szName = const_cast<char *>(n.bytes.c_str());
                 auto ctx = context(Name{"vault", "vault"}, 0, false);
                 ctx->pShare = &old;
                 return KESTShareEncryptionAction(KEST_SHARE_ENC_RENAME, ctx.get()) != 0;
             }}
            .Own(keys),
        Call{"KESTShareEncryptionAction dissolve keeping the data", bad,
             action(KEST_SHARE_ENC_DISSOLVE_KEEP, 0, true)}
            .Own(dissolved),
        Call{"KESTShareEncryptionAction dissolve removing the folder", bad,
             action(KEST_SHARE_ENC_DISSOLVE_REMOVE, 0, true)}
            .Own(dissolved),
        Call{"KESTShareEncryptionKeyWrite", bad,
             [context](const Name &n) {
                 return KESTShareEncryptionKeyWrite(
                            context(n, KEST_SHARE_KEY_PLAIN, false).get()) != 0;
             }}
            .Own(keys),
        Call{"KESTShareEncryptionKeyWrite export", bad,
             [context](const Name &n) {
                 return KESTShareEncryptionKeyWrite(
                            context(n, KEST_SHARE_KEY_EXPORT, false).get()) != 0;
             }}
            .Own(keys),
        Call{"KeyVerify", bad,
             [context](const Name &n) {
                 return KeyVerify(context(n, KEST_SHARE_KEY_PLAIN, false).get()) != 0;
             }}
            .Own(keys),
        Call{"KeyVerify export", bad,
             [context](const Name &n) {
                 return KeyVerify(context(n, KEST_SHARE_KEY_EXPORT, false).get()) != 0;
             }}
            .Own(keys),
        Call{"KESTShareEncryptionUnmount", bad,
             [context](const Name &n) {
                 return KESTShareEncryptionUnmount(context(n, 0, true).get()) != 0;
             }}
            .Own(keys),
        Call{"KESTShareEncryptionCleanPath", bad,
             [](const Name &n) {
                 return KESTShareEncryptionCleanPath("/volume1/mnt", n.bytes.c_str()) != 0;
             }}
            .Own({"/volume1/mnt", "/volume1/a_"}),
    });
    EXPECT_EQ(ReadFile(kLockedKey), "the locked share's wrapped key\n");
}

// ---- Network, services and domain ----

TEST_F(PathNameSweep, NetworkServicesAndDomain)
{
    const int bad = QLIB_ERR_BAD_PARAMETER;
    Sweep({
        Call{"KESTFWRuleGetByAdapter", bad,
             [](const Name &n) {
                 KEST_FW_INFO *info = nullptr;
                 int rc = KESTFWRuleGetByAdapter("/etc/firewall", n.bytes.c_str(), &info);
                 KESTFWInfoFree(info);
                 return rc < 0;
             }},
        Call{"QLIBNetIsBridgePort", bad,
             [](const Name &n) { return QLIBNetIsBridgePort(n.bytes.c_str()) != 1; }},
        Call{"BlKESTLnxIsDHCP", bad,
             [](const Name &n) { return BlKESTLnxIsDHCP(n.bytes.c_str()) != 1; }},
        Call{"KESTILnxGetIP", bad,
             [](const Name &n) {
                 KEST_NET_INTERFACE_INFO record = {};
                 Fill(record.szName, n);
                 char address[20];
                 return KESTILnxGetIP(&record, address, sizeof address) < 0;
             }}
            .Own({"/tmp/.ha."}),
        Call{"QLIBNetSetBridgeConfig", bad,
             [](const Name &n) {
                 KEST_NET_BRIDGE_CONF bridge = {};
                 bridge.kind = KEST_NET_BRIDGE_NONE;
                 Fill(bridge.szDevice, n);
                 return QLIBNetSetBridgeConfig(nullptr, &bridge) != 0;
             }}
            .Own({"/etc/sysconfig/network-scripts/ifcfg-a"}),
        Call{"QLIBNetSetDHCPServerConfigFiles", bad,
             [](const Name &n) {
                 KEST_DHCP_SERVER_CONF settings = {};
                 Fill(settings.szInterface, n);
                 strcpy(settings.szTag, "lan");
                 strcpy(settings.szRangeStart, "10.0.0.10");
                 strcpy(settings.szRangeEnd, "10.0.0.20");
                 strcpy(settings.szMask, "255.255.255.0");
                 strcpy(settings.szRouter, "10.0.0.1");
                 strcpy(settings.szDNS1, "10.0.0.1");
                 return QLIBNetSetDHCPServerConfigFiles(&settings, 1) != 1;
             }}
            .Own({"/etc/dhcpd"}),
        Call{"KESTServiceConfSectionSet", bad,
             [](const Name &n) {
                 KEST_SERVICE_CONF_SET_INFO option = {
                     1, 1, 1, KEST_SERVICE_TARGET_CONF, "", "TFTP", KEST_SERVICE_DIR_LOCAL};
                 Fill(option.file_name, n);
                 return KESTServiceConfSectionSet(&option, nullptr) != 0;
             }},
        Call{"KESTLogEventTextGet", bad,
             [](const Name &n) {
                 char *text = KESTLogEventTextGet(0x11800D14, n.bytes.c_str(), "a", nullptr,
                                                  nullptr, nullptr);
                 free(text);
                 return text == nullptr;
             }},
        Call{"WINIDomainUGUpdate", bad,
             [](const Name &n) {
                 if (Cut(n)) {
                     return true;  // "a" is a domain name: it would start a fetch
                 }
                 return WINIDomainUGUpdate(WINI_DOMAIN_USER, n.bytes.c_str()) != 0;
             }},
    });
}

}  // namespace
