// The firewall's services (the built-in table and the definition files),
// their port getters, the per-adapter rule files, the rule check and the
// packet filter's reload.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/container_view.h"
#include "support/appliance/service_fixture.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/syslog_capture.h"

using kest::test::Items;
using kest::test::WriteFile;
using kest::test::WriteSettings;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

namespace {

constexpr const char *kSettings = "/etc/kestinfo.conf";

// Owns the list for one scope: the constructor fetches it and the destructor frees it. Copying is
// deleted because two owners would free the same list twice.
class Services {
public:
    // The member initializers run before this body, so list_ is already null when its address is
    // handed over. KESTFWRuleGetByAdapter and KESTFWBufRuleInit are likewise given pointers that
    // start out null.
    Services() { count_ = KESTFWServiceEnum(&list_); }
    ~Services() { KESTFWServiceFree(list_); }
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;
    int Count() const { return count_; }
    KEST_FW_SERVICE *List() const { return list_; }
    // The result points into list_, so it must not outlive this object. It is null when the name
    // is not found, and the tests dereference it directly only for names they expect to be
    // present.
    const KEST_FW_SERVICE *Find(const char *name) const { return KESTFWServiceFind(list_, name); }

private:
    KEST_FW_SERVICE *list_ = nullptr;
    int count_ = -1;
};

// Owns the info of one adapter and its rules in the same way. Info() and the rule texts it holds
// are valid only while the Adapter is alive, whereas Rules() returns copies.
class Adapter {
public:
    explicit Adapter(const char *name, const char *dir = "/etc/firewall")
    {
        count_ = KESTFWRuleGetByAdapter(dir, name, &info_);
    }
    ~Adapter() { KESTFWInfoFree(info_); }
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;
    int Count() const { return count_; }
    const KEST_FW_INFO *Info() const { return info_; }
    // The rules as "id enabled protocol allow source ports".
    Texts Rules() const
    {
        Texts rules;
        // A null info_ gives an empty result instead of a crash, so a failed load shows up as a
        // plain mismatch in the caller's comparison. Rules keep the order of the linked list;
        // RULE_7 of the eth0 file, for example, becomes "7 1 2 1 all 80,443".
        for (const KEST_FW_RULES *rule = info_ ? info_->pRules : nullptr; rule != nullptr;
             rule = rule->pNext) {
            rules.push_back(std::to_string(rule->id) + " " + std::to_string(rule->enabled) + " " +
                            std::to_string(rule->protocol) + " " + std::to_string(rule->allow) +
                            " " + rule->szSource + " " + rule->szPorts);
        }
        return rules;
    }

private:
    KEST_FW_INFO *info_ = nullptr;
    int count_ = -2;
};

// Builds the body of a rule section without its header, so the caller must put a line such as
// "[RULE_7]" in front. The text ends in a newline, which lets the next header follow directly.
std::string Rule(const std::string &ports, const std::string &protocol = "1")
{
    return "ports=" + ports + "\nenabled=1\nsource=all\nprotocol=" + protocol + "\nallow=1\n";
}

}  // namespace

// Runs each getter against its own settings file and checks three things together: the return
// value, the ports and whether a list was made at all.
TEST(FwPortGetters, GiveTheSettingsPortsOrNone)
{
    using Getter = int (*)(PQLIBSZLIST *);
    // An unreadable value does not mean the same for each getter: the 17-character port gives 0
    // and no list for admin, extra http and ftp, but -1 for webdav and webdavs. For ftp, a high
    // port of 0 selects 55536-55543, while an absent high port gives no passive range. An
    // unreadable passive port drops the whole list, including the 21 that would otherwise be
    // there.
    const struct {
        const char *name;
        Getter getter;
        Pairs settings;
        int result;
        Texts ports;  // empty: the list stays unset
    } cases[] = {
        {"admin", KESTFWAdminPortGet, {{"admin_port", "5000"}}, 0, {"5000"}},
        {"admin absent", KESTFWAdminPortGet, {}, 0, {}},
        {"admin empty", KESTFWAdminPortGet, {{"admin_port", ""}}, 0, {}},
        {"admin too long", KESTFWAdminPortGet, {{"admin_port", "12345678901234567"}}, 0, {}},
        {"secure admin", KESTFWSecureAdminPortGet, {{"secure_admin_port", "5001"}}, 0, {"5001"}},
        {"extra http",
         KESTFWHttpExtraPortGet,
         {{"addport", "yes"}, {"httpport", "8080"}},
         0,
         {"8080"}},
        {"extra http, switch absent", KESTFWHttpExtraPortGet, {{"httpport", "8080"}}, 0, {"8080"}},
        {"extra http off",
         KESTFWHttpExtraPortGet,
         {{"addport", "no"}, {"httpport", "8080"}},
         0,
         {}},
        {"extra http unreadable",
         KESTFWHttpExtraPortGet,
         {{"httpport", "12345678901234567"}},
         0,
         {}},
        {"webdav",
         KESTFWWebDavPortGet,
         {{"runWebDav", "YES"}, {"WebDavPort", "5005"}},
         0,
         {"5005"}},
        {"webdav off", KESTFWWebDavPortGet, {{"runWebDav", "no"}, {"WebDavPort", "5005"}}, 0, {}},
        {"webdav unreadable", KESTFWWebDavPortGet, {{"WebDavPort", "12345678901234567"}}, -1, {}},
        {"webdavs", KESTFWWebDavsPortGet, {{"secure_WebDavPort", "5006"}}, 0, {"5006"}},
        {"webdavs unreadable",
         KESTFWWebDavsPortGet,
         {{"secure_WebDavPort", "12345678901234567"}},
         -1,
         {}},
        {"mfp", KESTFWMfpPortGet, {}, 0, {"3240-3259"}},
        {"ipcam", KESTFWIpcamPortGet, {}, 0, {"55900-55910"}},
        {"ftp",
         KESTFWFtpPortGet,
         {{"ftpport", "2121"}, {"ftplowport", "60000"}, {"ftphighport", "60100"}},
         0,
         {"2121", "60000-60100"}},
        {"ftp empty port, passive default",
         KESTFWFtpPortGet,
         {{"ftpport", ""}, {"ftplowport", "0"}, {"ftphighport", "0"}},
         0,
         {"21", "55536-55543"}},
        {"ftp high 0",
         KESTFWFtpPortGet,
         {{"ftplowport", "60000"}, {"ftphighport", "0"}},
         0,
         {"21", "55536-55543"}},
        {"ftp without passive", KESTFWFtpPortGet, {{"ftplowport", "60000"}}, 0, {"21"}},
        {"ftp port unreadable", KESTFWFtpPortGet, {{"ftpport", "12345678901234567"}}, 0, {}},
        {"ftp passive unreadable",
         KESTFWFtpPortGet,
         {{"ftplowport", "12345678901234567"}, {"ftphighport", "1"}},
         0,
         {}},
    };
    for (const auto &c : cases) {
        // The settings of the case before must be gone here: "admin absent" expects no port
        // although the case ahead of it wrote 5000.
        WriteSettings(kSettings, c.settings);
        PQLIBSZLIST list = nullptr;
        EXPECT_EQ(c.getter(&list), c.result) << c.name;
        EXPECT_EQ(Items(list), c.ports) << c.name;
        // Items() gives an empty result for an unset list, so the comparison above cannot tell an
        // unset list from an empty one. This line requires the pointer itself to stay null when
        // there are no ports.
        EXPECT_EQ(list == nullptr, c.ports.empty()) << c.name;
        QLIBCSzListFree(list);
        EXPECT_EQ(c.getter(nullptr), -1) << c.name;
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "fw_port_getter.cpp:%d Failed to get val of 'admin_port', errno=0x100"));
    EXPECT_EQ(KESTFWPortRangeEnabled(), 1);
    // Pairs of input and expected result: 1, 2 and 3 pass through, and the values tried outside
    // that range, 4 and -1, fall back to 0.
    const int normalized[][2] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {4, 0}, {-1, 0}};
    for (const auto &n : normalized) {
        EXPECT_EQ(KESTFWProtocolNormalize(n[0]), n[1]) << n[0];
    }
}

// Enumerates the built-in table twice under different settings, to show which rows change their
// state and which disappear.
TEST(FwServices, BuiltinRowsFollowTheModelAndTheSettings)
{
    kest::test::WriteServicePortSettings();
    // The support switches are read from the defaults file, not from the settings file that holds
    // the ports. Their value is matched in upper case here ("YES"), and a service switched off
    // stays in the list with enabled 0.
    WriteSettings("/etc.defaults/kestinfo.conf", {{"supportmysql", "no"}, {"supportups", "YES"}});
    {
        // The inner block frees this list before the settings change. The second Services object
        // below enumerates afresh, so it sees the new settings.
        Services services;
        EXPECT_EQ(services.Count(), 25);
        EXPECT_EQ(services.Find("mysql")->enabled, 0);
        EXPECT_EQ(services.Find("ups_server")->enabled, 1);
        EXPECT_EQ(services.Find("nfs")->enabled, 1) << "an absent switch is on";
        const KEST_FW_SERVICE *cifs = services.Find("cifs");
        EXPECT_EQ(Items(cifs->src.pList), Texts{"137"});
        EXPECT_EQ(cifs->src.protocol, KEST_FW_PROTO_UDP);
        // A service without source ports has a null list, so code that walks src.pList must accept
        // null.
        EXPECT_EQ(services.Find("ssh")->src.pList, nullptr);
        const KEST_FW_SERVICE *bonjour = services.Find("bonjour");
        // For bonjour and kx70 the description takes the "_opt_" key and the title the "_desc_"
        // key. The ups_server row differs: its title comes from the "tree" section and its
        // "_desc_" key is the description.
        EXPECT_STREQ(bonjour->szDescKey, "firewall_service_opt_bonjour");
        EXPECT_STREQ(bonjour->szTitleKey, "firewall_service_desc_bonjour");
        const KEST_FW_SERVICE *kx70 = services.Find("kx70");
        EXPECT_STREQ(kx70->szDescKey, "firewall_service_opt_kx70");
        EXPECT_STREQ(kx70->szTitleKey, "firewall_service_desc_kx70");
        const KEST_FW_SERVICE *ups = services.Find("ups_server");
        EXPECT_STREQ(ups->szTitleSection, "tree");
        EXPECT_STREQ(ups->szTitleKey, "leaf_ups");
        EXPECT_STREQ(ups->szDescSection, "firewall");
        EXPECT_STREQ(ups->szDescKey, "firewall_service_desc_ups");
        EXPECT_EQ(ups->portForward, 0);
        EXPECT_EQ(services.Find("SSH"), nullptr) << "names compare exactly";
    }
    // Without an admin port or an extra http port those services are not offered.
    WriteSettings(kSettings, {{"ftplowport", "0"}, {"ftphighport", "0"}, {"addport", "no"}});
    Services services;
    EXPECT_EQ(services.Find("wmq"), nullptr);
    EXPECT_EQ(services.Find("wmq_https"), nullptr);
    EXPECT_EQ(services.Find("http_extra"), nullptr);
    EXPECT_EQ(services.Find("webdav_http"), nullptr);
    // The ftp row stays although its port is absent, because its getter falls back to 21, and the
    // two zeros written above select the default passive range.
    EXPECT_EQ(Items(services.Find("ftp")->dst.pList), (Texts{"21", "55536-55543"}));
    // Five rows fewer than the 25 above; the four lookups that return null account for four of
    // them.
    EXPECT_EQ(services.Count(), 20);
    EXPECT_EQ(KESTFWServiceEnum(nullptr), -1);
}

// Puts one definition file in each of the two services.d directories, one of them named like a
// built-in service, and checks the order of the list and the conversion of the fields.
TEST(FwServices, DefinitionsComeFirstAndHideBuiltinsOfTheirName)
{
    WriteSettings(kSettings, {});
    // The vpn file names this switch as its support_key in [global], so the value reaches the
    // service defined in another section of the same file.
    WriteSettings("/etc.defaults/kestinfo.conf", {{"supportvpn", "no"}});
    WriteFile("/usr/kest/etc/services.d/ssh.sc",
              "[ssh]\ntitle=\"Own SSH\"\ndesc=\"D\"\ndst.ports=\"2222/tcp\"\nport_forward=yes\n"
              "title_key=\"net:ssh_title\"\n");
    WriteFile(
        "/usr/local/etc/services.d/vpn.sc",
        "[global]\nsupport_key=supportvpn\n[vpn]\ntitle=V\ndesc=\"VPN\"\ndst.ports=\"1194,9000:8000/udp\"\n"
        "src.ports=1024:2048/udp\n");
    Services services;
    // Fatal, because the lines below follow the head pointer and two pNext links without checking
    // them.
    ASSERT_NE(services.List(), nullptr);
    // The files are listed newest read first, and each of their services is put
    // at the head in turn: the system directory's come first.
    EXPECT_STREQ(services.List()->szName, "ssh");
    EXPECT_STREQ(services.List()->pNext->szName, "vpn");
    EXPECT_STREQ(services.List()->pNext->pNext->szName, "ipp");
    // The definition stands ahead of the built-in row, so a lookup by name returns its title and
    // port 2222 instead of the built-in ones.
    const KEST_FW_SERVICE *ssh = services.Find("ssh");
    EXPECT_STREQ(ssh->szTitle, "Own SSH");
    // The title_key value "net:ssh_title" is split at the colon, and the part before it becomes
    // the section.
    EXPECT_STREQ(ssh->szTitleSection, "net");
    EXPECT_EQ(Items(ssh->dst.pList), Texts{"2222"});
    EXPECT_EQ(ssh->portForward, 1);
    const KEST_FW_SERVICE *vpn = services.Find("vpn");
    EXPECT_EQ(vpn->enabled, 0) << "its file's support key is off";
    // The text "1194,9000:8000/udp" comes out in reverse order, with the colon turned into a dash.
    // The bounds of the range are neither swapped nor rejected, so 9000:8000 stays 9000-8000.
    EXPECT_EQ(Items(vpn->dst.pList), (Texts{"9000-8000", "1194"}));
    EXPECT_EQ(vpn->dst.protocol, KEST_FW_PROTO_UDP);
    EXPECT_EQ(Items(vpn->src.pList), Texts{"1024-2048"});
    EXPECT_STREQ(vpn->szDesc, "VPN");
}

TEST(FwServices, PortTextsParseAndConvert)
{
    // An empty item between commas is skipped, but an empty text as a whole fails. Ranges are
    // refused here: "80-90" gives -1 and leaves no items, like the non-digit in "8a".
    const struct {
        const char *text;
        int result;
        Texts items;
    } parsed[] = {
        {"23", 0, {"23"}}, {"1234,9997,,9998", 0, {"1234", "9997", "9998"}},
        {"80-90", -1, {}}, {"8a", -1, {}},
        {"", -1, {}},
    };
    for (const auto &c : parsed) {
        PQLIBSZLIST list = nullptr;
        EXPECT_EQ(KESTFWPortsParse(c.text, &list), c.result) << c.text;
        EXPECT_EQ(Items(list), c.items) << c.text;
        QLIBCSzListFree(list);
    }
    // Declared ahead of the node that links to it. Both nodes live on the stack, so only the list
    // made by the conversion is freed. The 6000 to 6010 node gives a range, while this one, with
    // 69 and 0, gives the single port 69.
    KEST_SERVICE_CONF_PORT second = {1, 0, 2, 69, 0, nullptr};
    KEST_SERVICE_CONF_PORT first = {1, 1, 3, 6000, 6010, &second};
    KEST_FW_PORTS ports = {};
    ASSERT_EQ(KESTFWServicePortsConvert(&first, &ports), 0);
    EXPECT_EQ(Items(ports.pList), (Texts{"6000-6010", "69"}));
    EXPECT_EQ(ports.protocol, 2) << "the last node's";
    QLIBCSzListFree(ports.pList);
    // Protocol 5 lies outside 1 to 3 and therefore becomes 0, the same result
    // KESTFWProtocolNormalize gives for 4.
    second.protocol = 5;
    ASSERT_EQ(KESTFWServicePortsConvert(&first, &ports), 0);
    EXPECT_EQ(ports.protocol, 0);
    QLIBCSzListFree(ports.pList);
    EXPECT_EQ(KESTFWServicePortsConvert(nullptr, &ports), -1);
    EXPECT_EQ(KESTFWServicePortsConvert(&first, nullptr), -1);
}

// Loads one file that mixes usable and unusable sections, then covers a missing file, null
// arguments and the helpers that filter and allocate rules.
TEST(FwRules, AnAdaptersFileGivesItsPolicyAndTheRulesItCanUse)
{
    WriteSettings(kSettings, {});
    // Only sections 7, 3 and 6 come back. RULE_x has no numeric id, RULE_4 names only unknown
    // services, RULE_5 has no protocol line and RULE_9 is empty. One bad section does not stop the
    // sections after it from being read.
    WriteFile("/etc/firewall/eth0.conf",
              "[ADAPTER_eth0]\npolicy=2\n"
              "[RULE_7]\n" +
                  Rule("80,443", "2") + "[RULE_x]\n" + Rule("22") + "[RULE_3]\n" +
                  Rule("SYS:ssh,nosuch,http", "0") + "[RULE_4]\n" + Rule("SYS:nosuch,other", "-5") +
                  "[RULE_5]\nports=21\nenabled=1\nsource=all\nallow=1\n"
                  "[RULE_6]\nports=SYS:ftp\nenabled=0\nsource=192.168.1.0/24\nprotocol=3\nallow=0\n"
                  "[OTHER]\nkey=value\n[RULE_9]\n");
    Adapter eth0("eth0");
    EXPECT_EQ(eth0.Count(), 3);
    EXPECT_STREQ(eth0.Info()->szAdapter, "eth0");
    EXPECT_EQ(eth0.Info()->policy, 2);
    // Rules keep the order of the file, not of their ids, and a disabled rule is still listed. In
    // rule 3 the unknown "nosuch" is cut out of the service list and its protocol 0 comes back as
    // 1, while rule 6 keeps its 3.
    EXPECT_EQ(eth0.Rules(), (Texts{"7 1 2 1 all 80,443", "3 1 1 1 all SYS:ssh,http",
                                   "6 0 3 0 192.168.1.0/24 SYS:ftp"}));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "fw_rule_get_by_adapter.cpp:%d Failed to parse id from 'RULE_x', ret = 0"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "fw_rule_get_by_adapter.cpp:%d unknown section name=[OTHER]"));

    // A missing file counts as no rules, not as a failure. The info is still allocated and blank,
    // which is why it can be dereferenced below.
    Adapter missing("eth9");
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_STREQ(missing.Info()->szAdapter, "");
    EXPECT_EQ(missing.Info()->policy, 0);
    EXPECT_EQ(missing.Info()->pRules, nullptr);

    KEST_FW_INFO *info = nullptr;
    EXPECT_EQ(KESTFWRuleGetByAdapter(nullptr, "eth0", &info), -1);
    EXPECT_EQ(KESTFWRuleGetByAdapter("/etc/firewall", "eth0", nullptr), -1);

    // A port text without the "SYS:" prefix needs no service list, so null is accepted for it. The
    // result is a heap string that the caller releases with free().
    char *kept = KESTFWRuleServFilter("1000-2000", nullptr);
    EXPECT_STREQ(kept, "1000-2000");
    free(kept);

    KEST_FW_RULES *rule = nullptr;
    ASSERT_EQ(KESTFWBufRuleInit(&rule), 0);
    EXPECT_STREQ(rule->szPorts, "");
    EXPECT_EQ(rule->pNext, nullptr);
    // Clears the code left by earlier calls, so the value read below must come from the refused
    // call.
    QLIBCErrSetCode(0);
    // The pointer still holds the rule from the first call. Refusing it prevents that rule from
    // being overwritten and leaked, and it is freed at the end.
    EXPECT_EQ(KESTFWBufRuleInit(&rule), -1) << "the address must hold none";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTFWRulesFree(rule);
}

TEST(FwRules, TheCheckLooksForTheServiceInEverySystemList)
{
    WriteSettings(kSettings, {});
    // Must run before the first rule file is written, since that creates the folder. A missing
    // folder means the service is not found, not an error.
    EXPECT_EQ(KESTFWServCheckExist("ssh"), 0) << "no rule folder";
    WriteFile("/etc/firewall/eth0.conf",
              "[RULE_1]\n" + Rule("22,80") + "[RULE_2]\n" + Rule("SYS:http,https"));
    WriteFile("/etc/firewall/eth1.conf", "[RULE_1]\n" + Rule("SYS:ftp,ssh"));
    // The names sit in different positions of the lists and in different files, so a search that
    // stops at the first item or the first file fails here. "22" gives 0 although rule 1 lists
    // port 22, because plain port lists are not searched for services.
    const struct {
        const char *service;
        int result;
    } cases[] = {{"ssh", 1}, {"https", 1}, {"ftp", 1}, {"telnet", 0}, {"SSH", 0}, {"22", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(KESTFWServCheckExist(c.service), c.result) << c.service;
    }
    EXPECT_EQ(KESTFWServCheckExist(nullptr), -1);
    // One file in the folder that is not a rule file turns the answer into -1, even for ssh, which
    // was found a moment ago. This has to stay last, as the file would spoil the checks above.
    WriteFile("/etc/firewall/README", "not a rule file\n");
    EXPECT_EQ(KESTFWServCheckExist("ssh"), -1);
    EXPECT_EQ(KESTFWServCheckExist("telnet"), -1);
}

TEST(FwRules, TheReloadAsksThePacketFilterScript)
{
    kest::test::InstallRcScript("S01iptables.sh");
    // The switch is passed by address, which is what lets a null one be refused further down.
    const int on = 1;
    const int off = 0;
    EXPECT_EQ(KESTFWRulesReload("/tmp/rules", &on), 0);
    EXPECT_EQ(KESTFWRulesReloadDefault(), 0);
    EXPECT_EQ(KESTFWRulesReload("/etc/firewall", &off), 0);
    // The switch comes before the folder in the script's arguments. The default reload produces
    // the same command line as an explicit call with 0 and /etc/firewall.
    EXPECT_EQ(kest::test::RcScriptRuns(), (Texts{"S01iptables.sh force-reload 1 /tmp/rules",
                                                 "S01iptables.sh force-reload 0 /etc/firewall",
                                                 "S01iptables.sh force-reload 0 /etc/firewall"}));
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTFWRulesReload(nullptr, &on), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTFWRulesReload("/etc/firewall", nullptr), -1);
    // The script now exits with 3 and the reload still returns 0, so the return value tells
    // nothing about whether the rules were applied.
    kest::test::InstallRcScript("S01iptables.sh", 3);
    EXPECT_EQ(KESTFWRulesReloadDefault(), 0) << "only a script that cannot be run fails";
    ASSERT_EQ(unlink("/usr/kest/etc/rc.d/S01iptables.sh"), 0);
    EXPECT_EQ(KESTFWRulesReloadDefault(), 0) << "a missing script exits 255 in its child";
}
