// Service definition files: reading them, writing one definition with its
// conflict check, router registration and restart, and the change protocol
// that backs up and restores what a change touches.

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_firewall.h"
#include "kest_service_conf.h"
#include "plat_sync_sim.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/file_tree.h"
#include "support/appliance/service_fixture.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_rc.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::StandInCallsDuring;
using kest::test::WriteFile;
using Texts = std::vector<std::string>;

namespace {

// The trees gone, whatever they held.
bool Removed(std::initializer_list<const char *> trees)
{
    std::error_code error;
    for (const char *tree : trees) {
        // With an error code passed in, remove_all does not throw, and a tree that does not exist
        // is no error. False therefore means that something could not be removed.
        std::filesystem::remove_all(tree, error);
        if (error) {
            return false;
        }
    }
    return true;
}

// The tests choose between the two folders by number: 1 is this one, 2 is the local one and 3 is
// both. Where a single target folder is needed, as in the backup, 3 falls to this one.
constexpr const char *kSysDir = "/usr/kest/etc/services.d";
constexpr const char *kLocalDir = "/usr/local/etc/services.d";

// Looks for a part of the text, so a test can leave out the changing parts of a message such as
// the source line.
bool Logged(const std::string &part)
{
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The ports of a list as "69/2" in list order.
Texts Ports(const KEST_SERVICE_CONF_PORT *list)
{
    Texts texts;
    for (; list != nullptr; list = list->next) {
        std::string text = std::to_string(list->begin);
        // A range is written begin:end in the order the nodes hold it, so a reversed range stays
        // visible: "9000:8000/2".
        if (list->is_range) {
            text += ":" + std::to_string(list->end);
        }
        texts.push_back(text + "/" + std::to_string(list->protocol));
    }
    return texts;
}

Texts Ids(const KEST_SERVICE_CONF_SECTION *list)
{
    Texts ids;
    for (; list != nullptr; list = list->next) {
        ids.emplace_back(list->id);
    }
    return ids;
}

// The lines of a section of the file, without its header, as a set.
std::set<std::string> SectionLines(const std::string &path, const std::string &section)
{
    // A set leaves the order of the keys open, because the tests care about which lines a write
    // leaves and not where they stand.
    std::set<std::string> lines;
    bool inside = false;
    for (const std::string &line : kest::test::FileLines(path)) {
        if (!line.empty() && line[0] == '[') {
            // The whole header has to match, and any other header switches the flag off again, so
            // lines of a neighbouring section do not get in.
            inside = line == "[" + section + "]";
        } else if (inside && !line.empty()) {
            lines.insert(line);
        }
    }
    return lines;
}

// Frees the files read when a test ends, also when an ASSERT leaves it early. The tests hand out
// the address of list_, to which each successful read adds.
class Files {
public:
    ~Files() { KESTServiceConfListFree(list_); }
    KEST_SERVICE_CONF *list_ = nullptr;
};

// The definition the migration writes for TFTP, on the given UDP port.
class Definition {
public:
    // Builds the section through the library's own compose calls, so that its nodes can be
    // released by the matching free. The checks are EXPECT because gtest's ASSERT returns from the
    // function, which a constructor does not allow.
    explicit Definition(int port, const char *id = "TFTP")
    {
        // A single destination port: the range flag is 0, so the end stays 0 as well.
        KEST_SERVICE_CONF_PORT node = {
            KEST_SERVICE_PORT_DST, 0, KEST_SERVICE_PROTO_UDP, port, 0, nullptr};
        KEST_SERVICE_CONF_PORT *ports = nullptr;
        EXPECT_EQ(KESTServiceComposePortInfo(&node, &ports), 0);
        KEST_SERVICE_CONF_SECTION tmpl = {};
        snprintf(tmpl.id, sizeof tmpl.id, "%s", id);
        snprintf(tmpl.title_key_section, sizeof tmpl.title_key_section, "firewall");
        snprintf(tmpl.title_key_name, sizeof tmpl.title_key_name, "firewall_service_opt_tftp");
        snprintf(tmpl.title, sizeof tmpl.title, "TFTP");
        snprintf(tmpl.desc_key_section, sizeof tmpl.desc_key_section, "firewall");
        snprintf(tmpl.desc_key_name, sizeof tmpl.desc_key_name, "firewall_service_desc_tftp");
        snprintf(tmpl.desc, sizeof tmpl.desc, "TFTP");
        tmpl.port_forward = 1;
        tmpl.dst_ports = ports;
        EXPECT_EQ(KESTServiceComposeSectionInfo(&tmpl, &list_), 0);
        // The template's list is released here while list_ lives on until the destructor, so later
        // code must reach the ports through the section and not through this list.
        KESTServiceConfPortListFree(ports);
    }
    ~Definition() { KESTServiceConfSectionListFree(list_); }
    // Two copies would free the same section list in their destructors.
    Definition(const Definition &) = delete;
    Definition &operator=(const Definition &) = delete;
    KEST_SERVICE_CONF_SECTION *Get() const { return list_; }

private:
    KEST_SERVICE_CONF_SECTION *list_ = nullptr;
};

// The defaults describe an ordinary write of TFTP into the system folder, and each test changes
// only the field it is about. The names are copied into the struct's own arrays, so the arguments
// need not outlive the call.
KEST_SERVICE_CONF_SET_INFO Option(int targetFlags = KEST_SERVICE_TARGET_CONF, int operation = 1,
                                  const char *file = "kest_tftpsys.sc",
                                  const char *service = "TFTP", int confDir = 1)
{
    KEST_SERVICE_CONF_SET_INFO option = {1, 1, operation, targetFlags, "", "", confDir};
    snprintf(option.file_name, sizeof option.file_name, "%s", file);
    snprintf(option.service_name, sizeof option.service_name, "%s", service);
    return option;
}

// What Definition(69) must look like in the file: every value in quotes, port_forward 1 as "yes",
// and each key pair joined by a colon.
const std::set<std::string> kTftpLines = {
    "port_forward=\"yes\"",
    "desc=\"TFTP\"",
    "desc_key=\"firewall:firewall_service_desc_tftp\"",
    "title=\"TFTP\"",
    "title_key=\"firewall:firewall_service_opt_tftp\"",
    "dst.ports=\"69/udp\"",
};

class ServiceConf : public testing::Test {
protected:
    void SetUp() override { kest::test::WriteSettings("/etc/kestinfo.conf", {}); }
};

}  // namespace

TEST_F(ServiceConf, AFileGivesItsGlobalKeysAndItsServicesInReverseOrder)
{
    const std::string path = std::string(kSysDir) + "/media.sc";
    // The two sections differ on purpose: the first has quoted values, blanks and capitals, the
    // second has bare values, a reversed range, source ports and incomplete keys.
    WriteFile(
        path,
        "[global]\nversion=\"2\"\nsupport_key=\"supportmedia\"\nrun_key=\"runmedia\"\n"
        "[first]\ntitle=\"First\"\ndesc=\"The first\"\ndst.ports=\"80,443\"\n"
        "title_key=\" firewall : opt_first \"\ndesc_key=\"firewall: desc_first\"\nport_forward=\" YES \"\n"
        "[second-2.x_y]\ntitle=T\ndesc=D\ndst.ports=9000:8000/udp\nsrc.ports=1024:65535/udp\n"
        "title_key=nokey\ndesc_key=:half\nport_forward=no\n");
    Files files;
    ASSERT_EQ(KESTServiceConfGet(path.c_str(), &files.list_), 0);
    const KEST_SERVICE_CONF *file = files.list_;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->version, 2);
    EXPECT_STREQ(file->support_key, "supportmedia");
    EXPECT_STREQ(file->run_key, "runmedia");
    // Each section is put at the head of the list, so the last one in the file comes out first.
    EXPECT_EQ(Ids(file->sections), (Texts{"second-2.x_y", "first"}));

    const KEST_SERVICE_CONF_SECTION *second = file->sections;
    EXPECT_STREQ(second->title, "T");
    EXPECT_STREQ(second->title_key_section, "") << "a key needs both parts";
    EXPECT_STREQ(second->desc_key_name, "");
    EXPECT_EQ(second->port_forward, 0);
    // The reader does not put the ends in order. Code that takes ports from a definition has to
    // cope with a begin above the end.
    EXPECT_EQ(Ports(second->dst_ports), (Texts{"9000:8000/2"})) << "as written";
    EXPECT_EQ(second->dst_ports->kind, 1u);
    EXPECT_EQ(Ports(second->src_ports), (Texts{"1024:65535/2"}));
    EXPECT_EQ(second->src_ports->kind, 0u);

    const KEST_SERVICE_CONF_SECTION *first = second->next;
    EXPECT_STREQ(first->title_key_section, "firewall") << "trimmed";
    EXPECT_STREQ(first->title_key_name, "opt_first");
    EXPECT_STREQ(first->desc_key_section, "firewall") << "as found";
    // The two keys are treated differently: title_key loses the blanks around both parts, while
    // desc_key keeps the blank after its colon.
    EXPECT_STREQ(first->desc_key_name, " desc_first");
    // The value in the file is " YES ", so blanks and capitals do not matter here.
    EXPECT_EQ(first->port_forward, 1);
    // Ports without a protocol get 3, and the list is again in reverse order of the text.
    EXPECT_EQ(Ports(first->dst_ports), (Texts{"443/3", "80/3"}));
    EXPECT_EQ(first->src_ports, nullptr);
}

TEST_F(ServiceConf, BadSectionsAreSkippedAndAFileNeedsAServiceSection)
{
    const std::string path = std::string(kSysDir) + "/mixed.sc";
    const char *good = "title=Good\ndesc=D\ndst.ports=21\n";
    // Each section but the last spoils one thing. [with blank] has the good body, so only its name
    // can be the reason for skipping it. "/tcp" names a protocol without any port.
    WriteFile(
        path,
        std::string("[with blank]\n") + good + "[high]\ntitle=T\ndesc=D\ndst.ports=65536\n" +
            "[letters]\ntitle=T\ndesc=D\ndst.ports=8a\n[empty]\ntitle=T\ndesc=D\ndst.ports=\"/tcp\"\n" +
            "[notitle]\ndesc=D\ndst.ports=1\n[nodesc]\ntitle=T\ndst.ports=1\n" +
            "[nodst]\ntitle=T\ndesc=D\n[badsrc]\ntitle=T\ndesc=D\ndst.ports=1\nsrc.ports=x\n" +
            "[good]\n" + good);
    Files files;
    ASSERT_EQ(KESTServiceConfGet(path.c_str(), &files.list_), 0);
    EXPECT_EQ(Ids(files.list_->sections), (Texts{"good"}));
    // Without a [global] section the version is 0, whereas a [global] section that lacks the
    // version key gives 1, as the end of this test shows.
    EXPECT_EQ(files.list_->version, 0) << "no [global]";
    EXPECT_TRUE(
        Logged("Section name format error (File: " + path + ", Section Name: [with blank])!"));
    EXPECT_TRUE(Logged("illegal ports number, port=65536"));
    EXPECT_TRUE(Logged("illegal ports number, port=8a"));
    EXPECT_TRUE(Logged("section name: nodst, target: dstPort"));
    EXPECT_TRUE(Logged("section name: badsrc, target: srcPort"));
    EXPECT_TRUE(Logged("Get key [title]"));
    EXPECT_TRUE(Logged("Get key [desc]"));

    // A file fails as a whole when no service section is left: only [global], a single service
    // section with a bad name, or keys with no section header above them.
    const struct {
        const char *content;
        const char *message;
    } refused[] = {
        {"[global]\nversion=1\n", "Only [global] section"},
        {"[global]\nversion=1\n[bad name]\ntitle=T\ndesc=D\ndst.ports=1\n",
         "Get service section fail"},
        {"title=T\n", "or 0 section"},
    };
    for (const auto &c : refused) {
        WriteFile(path, c.content);
        // The list from the first read is passed in again, and a failed read must leave it as it
        // is. The last line of this test relies on that when it finds the first file directly
        // behind the new one.
        EXPECT_EQ(KESTServiceConfGet(path.c_str(), &files.list_), -1) << c.content;
        EXPECT_TRUE(Logged(c.message)) << c.message;
    }
    WriteFile(path, std::string("[global]\nsupport_key=s\n[good]\n") + good);
    ASSERT_EQ(KESTServiceConfGet(path.c_str(), &files.list_), 0);
    EXPECT_EQ(files.list_->version, 1) << "a [global] without version";
    EXPECT_EQ(Ids(files.list_->next->sections), (Texts{"good"})) << "the new file went to the head";
}

TEST_F(ServiceConf, EnumReadsTheSystemThenTheLocalDirectoryInNameOrder)
{
    const std::string def = "title=T\ndesc=D\ndst.ports=1\n";
    WriteFile(std::string(kSysDir) + "/b.sc", "[b]\n" + def);
    WriteFile(std::string(kSysDir) + "/a.sc", "[a]\n" + def);
    // This file has no service section, so it is left out of the count and the enumeration goes on
    // with the next one.
    WriteFile(std::string(kSysDir) + "/broken.sc", "[global]\n");
    // Neither the leading dot nor the missing .sc ending keeps a file from being read.
    WriteFile(std::string(kLocalDir) + "/.hidden", "[hidden]\n" + def);
    WriteFile(std::string(kLocalDir) + "/c.sc", "[c]\n" + def);
    Texts order;
    Files files;
    EXPECT_EQ(KESTServiceConfEnum(&files.list_, 3), 4);
    for (const KEST_SERVICE_CONF *file = files.list_; file != nullptr; file = file->next) {
        order.push_back(file->sections->id);
    }
    // Files are read as a, b, then .hidden, c, and each goes to the head of the list, which turns
    // the whole order round.
    EXPECT_EQ(order, (Texts{"c", "hidden", "b", "a"}));

    Files local;
    EXPECT_EQ(KESTServiceConfEnum(&local.list_, 2), 2);
    ASSERT_TRUE(Removed({"/usr/local/etc/services.d"}));
    Files system;
    QLIBCErrSetCode(0);
    // The two system files are still counted, but the error code is set all the same. A caller has
    // to go by the return value and not by the code.
    EXPECT_EQ(KESTServiceConfEnum(&system.list_, 3), 2) << "a missing directory adds nothing";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
    // Bits 1 and 2 name the two folders, and 4 names neither.
    EXPECT_EQ(KESTServiceConfEnum(&system.list_, 4), -1);
    EXPECT_EQ(KESTServiceConfEnum(nullptr, 1), -1);
}

TEST_F(ServiceConf, TheMigrationsTftpWriteMakesItsFileAndTheFirewallListsIt)
{
    // This replaces the empty settings from SetUp before the firewall list below is read.
    kest::test::WriteServicePortSettings();
    Definition tftp(69);
    const KEST_SERVICE_CONF_SET_INFO option = {1, 1, 1, 4, "kest_tftpsys.sc", "TFTP", 1};
    Texts calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), 0); });
    EXPECT_EQ(calls, Texts{}) << "nothing to restart or register";
    const std::string path = std::string(kSysDir) + "/kest_tftpsys.sc";
    // Headers are collected apart because SectionLines would not notice an extra section, such as
    // a [global] that the write must not add.
    Texts headers;
    for (const std::string &line : kest::test::FileLines(path)) {
        if (!line.empty() && line[0] == '[') {
            headers.push_back(line);
        }
    }
    EXPECT_EQ(headers, Texts{"[TFTP]"});
    EXPECT_EQ(SectionLines(path, "TFTP"), kTftpLines);

    KEST_FW_SERVICE *services = nullptr;
    // Twenty-five services besides TFTP, which has come from the file just written and stands at
    // the head.
    EXPECT_EQ(KESTFWServiceEnum(&services), 26);
    Texts names;
    for (const KEST_FW_SERVICE *service = services; service != nullptr; service = service->pNext) {
        std::string ports;
        for (int i = 0; i < QLIBCSzListCount(service->dst.pList); ++i) {
            ports += (i ? "," : "") + std::string(QLIBCSzListItem(service->dst.pList, i));
        }
        // Name, protocol and ports in one text. The 69/udp of the definition arrives as "TFTP 2
        // 69", and a service that uses both protocols, such as nfs, shows 3.
        names.push_back(std::string(service->szName) + " " + std::to_string(service->dst.protocol) +
                        " " + ports);
    }
    EXPECT_EQ(names, (Texts{"TFTP 2 69",
                            "ipp 1 631",
                            "lpr 1 515",
                            "kx70 2 19999",
                            "bonjour 2 5353",
                            "iscsitrg 1 3260,3261",
                            "mfp 1 3240-3259",
                            "watchpost_ipcam 2 55900-55910",
                            "snmp 2 161",
                            "ftp 1 21,55536-55663",
                            "afp 1 548",
                            "cifs 1 137,138,139,445",
                            "nfs 3 111,2049,892",
                            "webdavs_https 1 5006",
                            "webdav_http 1 5005",
                            "http_extra 1 8080",
                            "https 1 443",
                            "http 1 80",
                            "findhostd 2 1234,9997,9998,9999",
                            "ups_server 1 3493",
                            "netbkp 1 873",
                            "mysql 1 3306",
                            "wmq_https 1 5001",
                            "wmq 1 5000",
                            "ssh 1 22",
                            "telnet 1 23"}));
    // The definition gives the key as section and name, and the firewall list carries the name
    // part here.
    EXPECT_STREQ(services->szTitleKey, "firewall_service_opt_tftp");
    EXPECT_STREQ(services->szDesc, "TFTP");
    EXPECT_EQ(services->portForward, 1);
    KESTFWServiceFree(services);

    // Written again, the section is replaced and keys the definition does not
    // set stay; other sections of the file stay as they are.
    WriteFile(path,
              "[before]\ntitle=B\ndesc=B\ndst.ports=7\n[TFTP]\nextra=\"kept\"\ntitle=\"Old\"\n"
              "dst.ports=\"70/udp\"\n");
    EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), 0);
    // The old title and port 70 are replaced, while the extra key, which the definition does not
    // know, survives the write.
    std::set<std::string> expected = kTftpLines;
    expected.insert("extra=\"kept\"");
    EXPECT_EQ(SectionLines(path, "TFTP"), expected);
    EXPECT_EQ(SectionLines(path, "before"),
              (std::set<std::string>{"title=B", "desc=B", "dst.ports=7"}));
}

TEST_F(ServiceConf, AConflictingWriteFailsAndLeavesNoNewFile)
{
    // The conflicting definition is in the local folder while the write goes to the system folder,
    // so the check must look beyond the folder it writes to.
    WriteFile(std::string(kLocalDir) + "/other.sc",
              "[OTHER]\ntitle=T\ndesc=D\ndst.ports=\"21/udp\"\n");
    Definition tftp(21);
    const KEST_SERVICE_CONF_SET_INFO option = Option();
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_PORT_CONFLICT);
    EXPECT_TRUE(Logged("Port conflict with existing ports! (port: 21/udp)[0x9900"));
    // The write must leave no empty file behind, because a later enumeration would pick it up.
    EXPECT_FALSE(Exists(std::string(kSysDir) + "/kest_tftpsys.sc"));

    // Its own definition is no conflict.
    const KEST_SERVICE_CONF_SET_INFO own =
        Option(KEST_SERVICE_TARGET_CONF, 1, "other.sc", "OTHER", 2);
    Definition other(21, "OTHER");
    // The same port 21/udp is written again under the id that already holds it. If the check did
    // not pass over that id, no definition could ever be rewritten.
    EXPECT_EQ(KESTServiceConfSectionSet(&own, other.Get()), 0);
    EXPECT_EQ(
        SectionLines(std::string(kLocalDir) + "/other.sc", "OTHER").count("dst.ports=\"21/udp\""),
        1u);
}

TEST_F(ServiceConf, TheRouterToolRegistersTheServiceAndAFullTableFailsTheWrite)
{
    kest::test::InstallRouterTool("Exceed max router rule");
    Definition tftp(69);
    KEST_SERVICE_CONF_SET_INFO option =
        Option(KEST_SERVICE_TARGET_CONF | KEST_SERVICE_TARGET_ROUTER);
    // The tool is started and its answer, not a missing call, is what makes the write fail.
    Texts calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), -1); });
    EXPECT_EQ(calls, (Texts{"/usr/kest/sbin/kestroutertool --set TFTP 69 udp no"}));
    EXPECT_TRUE(Logged("Exceed max router rules!"));
    EXPECT_FALSE(Exists(std::string(kSysDir) + "/kest_tftpsys.sc"))
        << "the file it made is removed";

    // A file it did not make keeps the section written.
    WriteFile(std::string(kSysDir) + "/kest_tftpsys.sc", "");
    // The call fails again, but the file existed before, so it is not removed and the section
    // written before the router step stays in it.
    EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), -1);
    EXPECT_EQ(SectionLines(std::string(kSysDir) + "/kest_tftpsys.sc", "TFTP"), kTftpLines);

    // A tool that says nothing is a failure too, since the answer is read from its output.
    kest::test::InstallRouterTool("");
    EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), -1);
    EXPECT_TRUE(Logged("get line failed"));

    kest::test::InstallRouterTool("rule added");
    option.restart_flags = KEST_SERVICE_RESTART_ROUTER;
    KEST_SERVICE_CONF_PORT range = {KEST_SERVICE_PORT_DST, 1, 3, 6000, 6010, nullptr};
    // Puts a node of protocol 3 behind the udp node. The tool's command line has room for one
    // protocol, so a mixed list cannot be registered.
    tftp.Get()->dst_ports->next = &range;
    calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), -1); });
    // The node lives on the stack and has to be unlinked before the destructor of tftp frees the
    // list, which would otherwise free memory that was not allocated.
    tftp.Get()->dst_ports->next = nullptr;
    EXPECT_EQ(calls, Texts{}) << "two protocols in one list are refused before anything runs";
    calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), 0); });
    // The last word follows the router bit of restart_flags: "no" in the first call of this test,
    // "yes" now that the bit is set.
    EXPECT_EQ(calls, (Texts{"/usr/kest/sbin/kestroutertool --set TFTP 69 udp yes"}));
}

TEST_F(ServiceConf, OperationsTwoAndThreeRunEverythingButWriteNoSection)
{
    kest::test::InstallRouterTool();
    kest::test::InstallRcScripts({"S01iptables.sh", "S13kestrelayd.sh"});
    Definition tftp(69);
    for (int operation : {2, 3}) {
        const std::string path = std::string(kSysDir) + "/op" + std::to_string(operation) + ".sc";
        // The temporary strings last until the end of this statement, which is enough because
        // Option copies the name.
        KEST_SERVICE_CONF_SET_INFO option =
            Option(7, operation, ("op" + std::to_string(operation) + ".sc").c_str());
        option.restart_mode = 2;
        option.restart_flags = 3;
        Texts calls = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), 0); });
        // Registration comes first, then the packet filter, then the router tool's hup. The relay
        // is reloaded once at the end although both restart flags would ask for it.
        EXPECT_EQ(calls, (Texts{"/usr/kest/sbin/kestroutertool --set TFTP 69 udp yes",
                                "/usr/kest/etc/rc.d/S01iptables.sh force-reload 0 /etc/firewall",
                                "/usr/kest/sbin/kestroutertool --hup",
                                "/usr/kest/etc/rc.d/S13kestrelayd.sh hup"}));
        EXPECT_TRUE(Exists(path));
        // The file is created but stays empty, so existence alone does not show that a definition
        // was written.
        EXPECT_EQ(ReadFile(path), "") << operation;
    }
}

TEST_F(ServiceConf, HostileNamesAndBadOptionsAreRefusedBeforeAnythingRuns)
{
    kest::test::InstallRouterTool();
    Definition tftp(69);
    struct Case {
        KEST_SERVICE_CONF_SET_INFO option;
        const char *id;
    };
    // The rows cover file names that leave the folder or name no file, service names and ids with
    // characters a shell or a path would act on, and numbers outside their range. The id is
    // separate because it comes from the section and not from the option.
    const Case cases[] = {
        {Option(7, 1, "../x"), "TFTP"},
        {Option(7, 1, ".."), "TFTP"},
        {Option(7, 1, "."), "TFTP"},
        {Option(7, 1, "a/b"), "TFTP"},
        {Option(7, 1, ""), "TFTP"},
        {Option(7, 1, "x.sc", "TFTP; touch /tmp/owned"), "TFTP"},
        {Option(7, 1, "x.sc", "../x"), "TFTP"},
        {Option(7, 1, "x.sc", ""), "TFTP"},
        {Option(7, 1, "x.sc", "TFTP"), "TF TP"},
        {Option(7, 1, "x.sc", "TFTP"), "$(reboot)"},
        {Option(0), "TFTP"},
        {Option(32), "TFTP"},
        {Option(7, 4), "TFTP"},
        {Option(7, 1, "x.sc", "TFTP", 0), "TFTP"},
        {Option(7, 1, "x.sc", "TFTP", 4), "TFTP"},
    };
    for (const Case &c : cases) {
        // The section is shared by all rows, so its id is set anew each time and put back to TFTP
        // after the loop.
        snprintf(tftp.Get()->id, sizeof tftp.Get()->id, "%s", c.id);
        QLIBCErrSetCode(0);
        Texts calls = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTServiceConfSectionSet(&c.option, tftp.Get()), -1); });
        // The router tool is installed and target flags 7 select it, so a name let through by
        // mistake would show up here as a recorded call.
        EXPECT_EQ(calls, Texts{}) << c.option.file_name << " " << c.option.service_name << " "
                                  << c.id;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER) << c.option.file_name;
    }
    KEST_SERVICE_CONF_SET_INFO restart = Option(7);
    restart.restart_mode = 3;
    snprintf(tftp.Get()->id, sizeof tftp.Get()->id, "TFTP");
    EXPECT_EQ(KESTServiceConfSectionSet(&restart, tftp.Get()), -1);
    KEST_SERVICE_CONF_SECTION *section = tftp.Get();
    section->title[0] = '\0';
    EXPECT_EQ(KESTServiceConfSectionSet(&restart, section), -1);
    EXPECT_FALSE(Exists("/x"));
    // This is where "../x" would land when joined to the system folder. The checks on the disk
    // catch a file made before the refusal.
    EXPECT_FALSE(Exists("/usr/kest/etc/x"));
    EXPECT_FALSE(Exists("/tmp/owned"));
    EXPECT_FALSE(Exists(std::string(kSysDir) + "/x.sc"));
}

TEST_F(ServiceConf, RestartReloadsTheFirewallTheRouterAndThenTheRelay)
{
    kest::test::InstallRcScripts({"S01iptables.sh", "S13kestrelayd.sh"});
    // The relay is reloaded only after the step before it has worked: when the hup returns 1, the
    // relay's line is missing. Flag 4 is accepted but runs nothing, while 0 and 32 are refused.
    const struct {
        int flags;
        int hupStatus;
        int result;
        Texts calls;
    } cases[] = {
        {1,
         0,
         0,
         {"/usr/kest/etc/rc.d/S01iptables.sh force-reload 0 /etc/firewall",
          "/usr/kest/etc/rc.d/S13kestrelayd.sh hup"}},
        {2,
         0,
         0,
         {"/usr/kest/sbin/kestroutertool --hup", "/usr/kest/etc/rc.d/S13kestrelayd.sh hup"}},
        {2, 1, -1, {"/usr/kest/sbin/kestroutertool --hup"}},
        {4, 0, 0, {}},
        {0, 0, -1, {}},
        {32, 0, -1, {}},
    };
    for (const auto &c : cases) {
        kest::test::InstallRouterTool("OK", c.hupStatus);
        Texts calls = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTServiceConfServRestart(c.flags), c.result) << c.flags; });
        EXPECT_EQ(calls, c.calls) << c.flags;
    }
    // The packet filter's own status does not count; a script that cannot finish does.
    kest::test::InstallRcScript("S01iptables.sh", 1);
    EXPECT_EQ(KESTServiceConfServRestart(1), 0);
    kest::test::InstallRcScript("S01iptables.sh", -9);
    EXPECT_EQ(KESTServiceConfServRestart(1), -1);
    EXPECT_TRUE(Logged(
        "Failed to do command '/usr/kest/etc/rc.d/S01iptables.sh force-reload 0 /etc/firewall'. ret=-1"));
}

namespace {

// Every target of a change, with content.
void WriteTargets()
{
    // The old section has port 70, so a write of Definition(69) is certain to change this file.
    WriteFile(std::string(kSysDir) + "/kest_tftpsys.sc",
              "[TFTP]\ntitle=\"Old\"\ndesc=\"D\"\ndst.ports=\"70/udp\"\n");
    // A subfolder and a file with mode 0600, so that a copy which takes only the top level, or
    // cannot handle the stricter mode, has something to fail on.
    WriteFile(std::string(kSysDir) + "/sub/nested.sc", "nested\n", 0600);
    WriteFile(std::string(kLocalDir) + "/local.sc", "[L]\ntitle=T\ndesc=D\ndst.ports=7\n");
    WriteFile("/etc/firewall/eth0.conf",
              "[RULE_1]\nports=SYS:TFTP\nenabled=1\nsource=all\nprotocol=3\nallow=1\n");
    WriteFile("/etc/portforward/rule.conf",
              "[rule1]\nservice_id=ssh\nprotocol name=tcp\ns_port=22\nr_port=22\n");
}

// The targets as they are, without the change protocol's copies.
kest::test::FileTree Targets()
{
    kest::test::FileTree tree;
    for (const char *root :
         {"/usr/kest/etc", "/usr/local/etc", "/etc/firewall", "/etc/portforward"}) {
        // The callback names the paths to leave out: the rc.d scripts and the backup copies. Names
        // with ".old." are not left out, so a folder moved aside and forgotten under these roots
        // appears as a difference.
        kest::test::FileTree part =
            kest::test::ReadFileTree(root, root, [](const std::string &path) {
                return path.find("/rc.d") != std::string::npos ||
                       path.find(".tmp.") != std::string::npos;
            });
        tree.insert(part.begin(), part.end());
    }
    return tree;
}

// The name carries the process id: in process 4242 the copy of /etc/firewall is
// /etc/firewall.tmp.4242. Backup, rollback and commit therefore have to run in the same process to
// find the same copies.
std::string Copy(const std::string &target)
{
    return target + ".tmp." + std::to_string(getpid());
}

}  // namespace

TEST_F(ServiceConf, RollbackRestoresWhatTheBackupCopiedAndCommitDropsTheCopies)
{
    kest::test::InstallRouterTool();
    kest::test::InstallRcScripts({"S01iptables.sh", "S13kestrelayd.sh"});
    for (int confDir : {1, 3, 2}) {
        SCOPED_TRACE(confDir);
        WriteTargets();
        const kest::test::FileTree before = Targets();
        KEST_SERVICE_CONF_SET_INFO option = Option(7, 1, "kest_tftpsys.sc", "TFTP", confDir);
        // With 3 the change goes to the system folder only, so that is the folder to be copied and
        // the local one must get no copy.
        const std::string chosen = confDir == 2 ? kLocalDir : kSysDir;
        const std::string other = confDir == 2 ? kSysDir : kLocalDir;
        ASSERT_EQ(KESTServiceConfBackup(&option), 0);
        // With 2 the chosen folder is the local one, which does not hold this file, so the check
        // is waived there.
        EXPECT_TRUE(Exists(Copy(chosen) + "/kest_tftpsys.sc") || confDir == 2);
        EXPECT_FALSE(Exists(Copy(other)));
        EXPECT_TRUE(Exists(Copy("/etc/firewall") + "/eth0.conf"));
        EXPECT_TRUE(Exists(Copy("/etc/portforward/rule.conf")));

        Definition tftp(69);
        ASSERT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), 0);
        // A file added after the backup has to vanish again. Copying the old files over the folder
        // would leave it there; the folder must be replaced as a whole.
        WriteFile("/etc/firewall/eth1.conf", "");
        WriteFile("/etc/portforward/rule.conf", "changed\n");
        // Makes sure the targets really differ, since otherwise the comparison after the rollback
        // would pass without anything being restored.
        ASSERT_NE(kest::test::CompareFileTrees(before, Targets()), Texts{});

        ASSERT_EQ(KESTServiceConfRollback(&option), 0);
        EXPECT_EQ(kest::test::CompareFileTrees(before, Targets()), Texts{});
        EXPECT_FALSE(Exists(Copy(chosen)));
        // The rollback used up the copies by moving them, so a second one has no source and must
        // say so.
        EXPECT_EQ(KESTServiceConfRollback(&option), -1) << "no copies left to move back";
        EXPECT_TRUE(Logged("Source path is not valid (src path: " + Copy(chosen) + ")"));

        // A fresh backup is needed for the commit half, and it also shows that the rollback left
        // nothing in its way.
        ASSERT_EQ(KESTServiceConfBackup(&option), 0);
        ASSERT_EQ(KESTServiceConfSectionSet(&option, tftp.Get()), 0);
        const kest::test::FileTree changed = Targets();
        ASSERT_EQ(KESTServiceConfCommit(&option), 0);
        EXPECT_FALSE(Exists(Copy(chosen)));
        EXPECT_FALSE(Exists(Copy("/etc/firewall")));
        EXPECT_FALSE(Exists(Copy("/etc/portforward/rule.conf")));
        EXPECT_EQ(kest::test::CompareFileTrees(changed, Targets()), Texts{}) << "the change stays";
        // Commit differs from rollback here: copies that are already gone are no error.
        EXPECT_EQ(KESTServiceConfCommit(&option), 0) << "nothing left to remove";
        // The next round writes its targets into empty definition folders, without what this
        // round's commit has kept.
        ASSERT_TRUE(Removed({"/usr/kest/etc/services.d", "/usr/local/etc/services.d"}));
    }
    KEST_SERVICE_CONF_SET_INFO none = Option(0x10);
    EXPECT_EQ(KESTServiceConfBackup(&none), -1);
    none = Option(4, 1, "x", "x", 0);
    EXPECT_EQ(KESTServiceConfCommit(&none), -1);
    EXPECT_EQ(KESTServiceConfRollback(nullptr), -1);
}

TEST_F(ServiceConf, AFailingCopyFailsTheBackupAndLeavesNoCopies)
{
    WriteTargets();
    // The rule file's copy does not fit beside it.
    kest::test::MountVolume("/etc/portforward", 256 * 1024);
    WriteFile("/etc/portforward/rule.conf", std::string(160 * 1024, 'x'));
    const kest::test::FileTree before = Targets();
    const KEST_SERVICE_CONF_SET_INFO option = Option(7);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceConfBackup(&option), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_COPY_FAILED);
    EXPECT_TRUE(Logged("Failed to cp -rf /etc/portforward/rule.conf " +
                       Copy("/etc/portforward/rule.conf")));
    EXPECT_EQ(kest::test::CompareFileTrees(before, Targets()), Texts{});
    // The other two targets could be copied, but half a backup must not stay: a later rollback
    // would find copies for some targets only.
    EXPECT_FALSE(Exists(Copy(kSysDir)));
    EXPECT_FALSE(Exists(Copy("/etc/firewall")));

    // A target that is missing cannot be backed up.
    ASSERT_EQ(unlink("/etc/portforward/rule.conf"), 0);
    EXPECT_EQ(KESTServiceConfBackup(&option), -1);
    EXPECT_FALSE(Exists(Copy(kSysDir)));
}

TEST_F(ServiceConf, ARollbackKeepsATargetItCannotSwapAndRestoresTheOthers)
{
    // On tmpfs the folder and its copy exchange names; ext2 cannot, so there
    // the folder moves aside for its copy. A copy that is a mount point
    // cannot be renamed, which fails the swap: the folder must still be
    // there then, so nothing may be removed before the swap has succeeded.
    for (const char *fstype : {"tmpfs", "ext2"}) {
        SCOPED_TRACE(fstype);
        // The volume has to be mounted before the targets are written, because the mount hides
        // what the folder held.
        if (std::string(fstype) == "tmpfs") {
            kest::test::MountVolume("/usr/kest/etc", 4 << 20);
        } else {
            kest::test::MountImageVolume("/usr/kest/etc", 8 << 20, fstype);
        }
        WriteTargets();
        const kest::test::FileTree before = Targets();
        const KEST_SERVICE_CONF_SET_INFO option = Option(7);
        ASSERT_EQ(KESTServiceConfBackup(&option), 0);
        WriteFile(std::string(kSysDir) + "/added.sc", "new\n");
        WriteFile("/etc/firewall/eth1.conf", "");
        WriteFile("/etc/portforward/rule.conf", "changed\n");

        // The mount makes the rename of the copy fail and also hides the copied files until it is
        // taken away again.
        kest::test::MountVolume(Copy(kSysDir), 1 << 20);
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceConfRollback(&option), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_MOVE_FAILED);
        EXPECT_TRUE(Logged("Failed to mv -f " + Copy(kSysDir) + " " + kSysDir));
        // Detached before the copy is read below, so that the files of the backup are visible
        // under this name again.
        ASSERT_EQ(umount2(Copy(kSysDir).c_str(), MNT_DETACH), 0);
        EXPECT_EQ(ReadFile(std::string(kSysDir) + "/added.sc"), "new\n")
            << "the folder stays where it was";
        EXPECT_EQ(ReadFile(Copy(kSysDir) + "/kest_tftpsys.sc"),
                  ReadFile(std::string(kSysDir) + "/kest_tftpsys.sc"));
        // On ext2 the folder had been moved aside for the swap, so it must have been moved back
        // under its own name.
        EXPECT_FALSE(Exists(std::string(kSysDir) + ".old." + std::to_string(getpid())));
        EXPECT_FALSE(Exists("/etc/firewall/eth1.conf")) << "the other targets are restored";
        EXPECT_EQ(ReadFile("/etc/portforward/rule.conf"),
                  before.at("/etc/portforward/rule.conf").content);

        // The result is -1 because two copies are already used up, but the services folder still
        // has its copy and is put back now, as the comparison shows.
        EXPECT_EQ(KESTServiceConfRollback(&option), -1) << "the restored ones have no copy left";
        EXPECT_EQ(kest::test::CompareFileTrees(before, Targets()), Texts{});
        EXPECT_FALSE(Exists(Copy(kSysDir)));
        EXPECT_FALSE(Exists(std::string(kSysDir) + ".old." + std::to_string(getpid())));
        // The local folder lies outside the volume mounted in each round, so it has to be cleared
        // by hand.
        ASSERT_TRUE(Removed({"/usr/local/etc/services.d"}));
    }
}

TEST_F(ServiceConf, ARollbackThatCannotSyncItsCopiesKeepsTheChangedTargets)
{
    WriteTargets();
    const kest::test::FileTree before = Targets();
    const KEST_SERVICE_CONF_SET_INFO option = Option(7);
    ASSERT_EQ(KESTServiceConfBackup(&option), 0);
    WriteFile(std::string(kSysDir) + "/added.sc", "new\n");
    WriteFile("/etc/portforward/rule.conf", "changed\n");
    const kest::test::FileTree changed = Targets();

    // The three targets' file systems, whichever they are.
    const char *kHeld[] = {kSysDir, "/etc/firewall", "/etc/portforward"};
    for (const char *path : kHeld) {
        // From here on, syncs on the file system that holds this path fail with EIO. The setting
        // stays until it is set back to 0, which is done before any check that could be disturbed
        // by it.
        ASSERT_EQ(kest::syncsim::FailSyncs(path, EIO), 0);
    }
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceConfRollback(&option), -1);
    for (const char *path : kHeld) {
        ASSERT_EQ(kest::syncsim::FailSyncs(path, 0), 0);
    }
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_MOVE_FAILED);
    EXPECT_TRUE(Logged("Failed to sync " + Copy(kSysDir) + " [Input/output error]"));
    // All three targets keep the change: the copies have to be safely on disk before the first
    // target is given up for one.
    EXPECT_EQ(kest::test::CompareFileTrees(changed, Targets()), Texts{});
    EXPECT_TRUE(Exists(Copy(kSysDir) + "/kest_tftpsys.sc"));

    ASSERT_EQ(KESTServiceConfRollback(&option), 0) << "the copies are still there to go back";
    EXPECT_EQ(kest::test::CompareFileTrees(before, Targets()), Texts{});
}

TEST_F(ServiceConf, TheNextBackupOrRollbackPutsBackATargetACrashLeftMovedAside)
{
    // The swap's fallback stopped between its two renames, in another
    // process: the target is missing and only its moved-aside name holds it.
    const std::string aside = "/etc/firewall.old.4242";
    for (bool rollback : {false, true}) {
        SCOPED_TRACE(rollback ? "rollback" : "backup");
        WriteTargets();
        const kest::test::FileTree before = Targets();
        const KEST_SERVICE_CONF_SET_INFO option = Option(7);
        if (rollback) {
            // The rollback round needs its copies before the target disappears, since a missing
            // target cannot be copied. The other round starts without any copies.
            ASSERT_EQ(KESTServiceConfBackup(&option), 0);
        }
        ASSERT_EQ(rename("/etc/firewall", aside.c_str()), 0);
        // Not a name the fallback makes.
        ASSERT_EQ(mkdir("/etc/firewall.old.x1", 0755), 0);

        ASSERT_EQ(rollback ? KESTServiceConfRollback(&option) : KESTServiceConfBackup(&option), 0);
        EXPECT_EQ(kest::test::CompareFileTrees(before, Targets()), Texts{});
        EXPECT_FALSE(Exists(aside));
        EXPECT_TRUE(Exists("/etc/firewall.old.x1"));
        EXPECT_TRUE(Logged("[/etc/firewall] was missing, [" + aside + "] is put back"));
        // After the backup the recovered target has been copied, and after the rollback its copy
        // has been used up.
        EXPECT_EQ(Exists(Copy("/etc/firewall") + "/eth0.conf"), !rollback);
        // rmdir succeeds only on an empty folder, so this also shows that nothing was put into it.
        ASSERT_EQ(rmdir("/etc/firewall.old.x1"), 0);
        ASSERT_EQ(KESTServiceConfCommit(&option), 0);
    }
}

TEST_F(ServiceConf, ATargetPutBackWhoseNameCannotBeSyncedFailsTheBackup)
{
    // Backed up and changed under a name a power cut may take back, the
    // target would be missing again with the change made on it.
    WriteTargets();
    const kest::test::FileTree before = Targets();
    const KEST_SERVICE_CONF_SET_INFO option = Option(7);
    ASSERT_EQ(rename("/etc/firewall", "/etc/firewall.old.4242"), 0);
    // Only syncs of folders fail, so the rename itself works and the failure comes when its new
    // name is to be made lasting.
    ASSERT_EQ(kest::syncsim::FailSyncs("/etc", EIO, kest::syncsim::SyncScope::kFolders), 0);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceConfBackup(&option), -1);
    ASSERT_EQ(kest::syncsim::FailSyncs("/etc", 0), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_MOVE_FAILED);
    EXPECT_TRUE(Logged("Failed to sync /etc/firewall [Input/output error]"));
    // The rename is not undone. The target has its name back, and only the backup is refused.
    EXPECT_EQ(kest::test::CompareFileTrees(before, Targets()), Texts{}) << "it is back";
    EXPECT_FALSE(Exists(Copy(kSysDir))) << "no backup made";
    EXPECT_FALSE(Exists(Copy("/etc/firewall")));

    // Once syncs work again, the same call succeeds without any repair by hand.
    ASSERT_EQ(KESTServiceConfBackup(&option), 0);
    ASSERT_EQ(KESTServiceConfCommit(&option), 0);
}
