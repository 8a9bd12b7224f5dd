// The port-conflict check and its sources: forwarding rules, firewall
// services, the appliance's own ports, and sockets bound now with the web
// server's virtual hosts; the virtual-host readers.

#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <syslog.h>
#include <vector>

#include "kest_port_conflict.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/loopback_socket.h"
#include "support/harness/syslog_capture.h"

using kest::test::Bound;
using kest::test::Socket;
using kest::test::WriteFile;
using kest::test::WriteSettings;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

namespace {

// SetUp empties this file before each test of the fixture, so a test sees only the port keys it
// writes itself.
constexpr const char *kSettings = "/etc/kestinfo.conf";
constexpr const char *kRules = "/etc/portforward/rule.conf";

// One call's outcome flattened to plain values, so that a table row can hold the expected answer
// and be compared after the real list has been freed.
struct Answer {
    int result;
    Texts pieces;  // "8005-8010/3" in list order
};

// Turns the linked conflict list into texts and frees it, so the tests below need not own any
// nodes. The list pointer starts as null, which leaves the loop and the free with a defined value
// when the call refuses its arguments.
Answer Check(const char *skip, const char *ports, const char *protocols, int flags)
{
    KEST_SERVICE_CONF_PORT *conflicts = nullptr;
    Answer answer{KESTServiceIsPortConflict(skip, ports, protocols, flags, &conflicts), {}};
    for (const KEST_SERVICE_CONF_PORT *node = conflicts; node != nullptr; node = node->next) {
        std::string piece = std::to_string(node->begin);
        // The end is printed for a range only: 8005 to 8010 with protocol 3 becomes "8005-8010/3",
        // a single port 69 becomes "69/3".
        if (node->is_range) {
            piece += "-" + std::to_string(node->end);
        }
        answer.pieces.push_back(piece + "/" + std::to_string(node->protocol));
    }
    KESTServiceConfPortListFree(conflicts);
    return answer;
}

// Builds one complete rule section for tcp. The key "protocol name" has a blank in it, and a rule
// without it fails the check, as the forwarding test shows.
std::string ForwardRule(const std::string &name, const std::string &service,
                        const std::string &sPort, const std::string &rPort)
{
    return "[" + name + "]\nservice_id=" + service + "\nprotocol name=tcp\ns_port=" + sPort +
           "\nr_port=" + rPort + "\n";
}

// ListenLines(31, 9000) gives "Listen 9000" up to "Listen 9030", one host more than thirty.
std::string ListenLines(int count, int first)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "Listen " + std::to_string(first + i) + "\n";
    }
    return lines;
}

class PortConflict : public testing::Test {
protected:
    void SetUp() override { WriteSettings(kSettings, {}); }
};

}  // namespace

TEST_F(PortConflict, ForwardingRulesConflictOnTheirPiecesUnlessTheyAreTheServicesOwn)
{
    // This has to run before the rule file is first written, because a missing file counts as no
    // rules and not as an error.
    EXPECT_EQ(Check("", "8000:8010", "tcp", 0x2).result, 0) << "no rule file";
    WriteFile(kRules, ForwardRule("r1", "web", "8005-8020", "80") +
                          ForwardRule("r2", "TFTP", "69", "69") +
                          ForwardRule("r3", "game", "95", "3000-3001"));
    // A rule is cut to the asked ports: 8005-8020 against 8000:8010 leaves 8005-8010. Both s_port
    // and r_port count, so asking for 69 finds the TFTP rule twice. A reversed range such as
    // 100:90 still covers 95. Later finds stand first, so r3's 3001 comes before r1's 80. Skip
    // names may be parted by blanks or commas.
    const struct {
        const char *skip;
        const char *ports;
        Answer answer;
    } cases[] = {
        {"TFTP", "8000:8010", {1, {"8005-8010/3"}}},
        {"web TFTP", "8000:8010", {0, {}}},
        {"", "69", {1, {"69/3", "69/3"}}},
        {"TFTP", "100:90", {1, {"95/3"}}},
        {"TFTP", "80, 3001:4000", {1, {"3001/3", "80/3"}}},
        {"TFTP,web,game", "1:65535", {0, {}}},
    };
    for (const auto &c : cases) {
        Answer answer = Check(c.skip, c.ports, "tcp", 0x2);
        EXPECT_EQ(answer.result, c.answer.result) << c.skip << " " << c.ports;
        EXPECT_EQ(answer.pieces, c.answer.pieces) << c.skip << " " << c.ports;
    }
    WriteFile(kRules, "[r1]\nservice_id=web\ns_port=80\nr_port=80\n");
    EXPECT_EQ(Check("", "80", "tcp", 0x2).result, -1) << "a rule needs its protocol";
    // The service is compared with the skip list before the protocol is needed, so an incomplete
    // rule does no harm once its service is skipped.
    EXPECT_EQ(Check("web", "80", "tcp", 0x2).result, 0) << "unless it is passed over";
    WriteFile(kRules, ForwardRule("r1", "web", "80-", "80"));
    EXPECT_EQ(Check("", "80", "tcp", 0x2).result, -1);
    // r1 alone would be a conflict on port 80, but a section without keys makes the whole check
    // fail, so the answer is -1 and not 1.
    WriteFile(kRules, ForwardRule("r1", "web", "80", "80") + "[empty]\n");
    EXPECT_EQ(Check("", "80", "tcp", 0x2).result, -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "service_is_port_conflict.cpp:%d Section not found or failed to get section(empty) from "
        "/etc/portforward/rule.conf"));
}

TEST_F(PortConflict, FirewallServicesConflictWhenTheyShareAProtocol)
{
    // With both keys at 0, port 55540 still conflicts in the table below, so these settings do not
    // empty the range that the firewall source checks.
    WriteSettings(kSettings, {{"ftplowport", "0"}, {"ftphighport", "0"}});
    // The protocol after the slash holds for the whole list, so both port 69 and the range
    // 6000:6010 are udp here.
    WriteFile("/usr/kest/etc/services.d/tftp.sc",
              "[TFTP]\ntitle=T\ndesc=D\ndst.ports=\"69,6000:6010/udp\"\n");
    // Ports and protocol must both meet: 69 conflicts for udp but not for tcp. Protocol names may
    // be in capitals, and 6005:7000 against 6000:6010 leaves 6005-6010. A protocol that no service
    // shares, such as icmp, gives 0 and no error.
    const struct {
        const char *skip;
        const char *ports;
        const char *protocols;
        Answer answer;
    } cases[] = {
        {"", "69", "udp", {1, {"69/3"}}},
        {"", "69", "tcp", {0, {}}},
        {"TFTP", "69", "udp", {0, {}}},
        {"", "6005:7000", "UDP", {1, {"6005-6010/3"}}},
        {"TFTP", "21,22", "tcp,udp", {1, {"22/3", "21/3"}}},
        {"TFTP ftp ssh", "21,22", "tcp", {0, {}}},
        {"TFTP", "55540", "tcp", {1, {"55540/3"}}},
        {"", "69", "icmp", {0, {}}},
    };
    for (const auto &c : cases) {
        Answer answer = Check(c.skip, c.ports, c.protocols, 0x4);
        EXPECT_EQ(answer.result, c.answer.result) << c.skip << " " << c.ports << " " << c.protocols;
        EXPECT_EQ(answer.pieces, c.answer.pieces) << c.skip << " " << c.ports << " " << c.protocols;
    }
    // A writable array is used because a split done in place would change it visibly, whereas
    // writing into a string literal is undefined and might not show up as a failed comparison.
    char protocols[] = "tcp,udp";
    KEST_SERVICE_CONF_PORT *conflicts = nullptr;
    EXPECT_EQ(KESTServiceIsPortConflict("", "22", protocols, 0x4, &conflicts), 1);
    EXPECT_STREQ(protocols, "tcp,udp") << "the caller's text stays";
    KESTServiceConfPortListFree(conflicts);
    EXPECT_EQ(Check("", "8a", "tcp", 0x4).result, -1);
}

TEST_F(PortConflict, TheAppliancesOwnPortsMergeTheConflictList)
{
    WriteSettings(kSettings, {{"ftpport", "21"},
                              {"ftplowport", "55536"},
                              {"ftphighport", "55543"},
                              {"httpport", "8080"},
                              {"admin_port", "5000"},
                              {"syslogport", "514"}});
    // This source reports protocol 0 and sorts its pieces, so 5000 precedes the passive range
    // although it was asked for second. That range, 55536 to 55543, is cut at the asked 55540.
    // Either http or http_extra in the skip list covers httpport, and ftp covers port 21.
    const struct {
        const char *skip;
        const char *ports;
        Answer answer;
    } cases[] = {
        {"TFTP", "21", {1, {"21/0"}}},
        {"ftp", "21", {0, {}}},
        {"", "55530:55540,5000", {1, {"5000/0", "55536-55540/0"}}},
        {"http", "8080,514", {1, {"514/0"}}},
        {"http_extra syslog_server", "8080,514", {0, {}}},
        {"", "100:90", {0, {}}},
    };
    for (const auto &c : cases) {
        Answer answer = Check(c.skip, c.ports, "tcp", 0x8);
        EXPECT_EQ(answer.result, c.answer.result) << c.skip << " " << c.ports;
        EXPECT_EQ(answer.pieces, c.answer.pieces) << c.skip << " " << c.ports;
    }
    // After the rules the list comes sorted and merged.
    WriteFile(kRules, ForwardRule("r1", "web", "5001-5003", "22"));
    // Port 5000 comes from admin_port and 5001-5002 from the rule, cut at the asked end. They
    // touch, so they join into 5000-5002, and the rule's protocol 3 gives way to 0 in the merged
    // list.
    Answer answer = Check("", "22,5000:5002", "tcp", 0x2 | 0x8);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.pieces, (Texts{"22/0", "5000-5002/0"}));

    // A port setting with trailing letters fails the whole check instead of being read as 80.
    WriteSettings(kSettings, {{"httpport", "80x"}});
    EXPECT_EQ(Check("", "80", "tcp", 0x8).result, -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "service_is_port_conflict.cpp:%d Failed to GetAllNonSkipServicePort()"));
}

TEST_F(PortConflict, GetServicePortReadsOneKeyOrThePassiveRange)
{
    // The two passive keys are read as a pair, whichever of them is named: their order does not
    // matter, and equal ends give a single port. A low end alone gives an empty set and 0, while a
    // high end alone gives -1. An unset key is no error, but 65536 lies above the highest port and
    // is one.
    const struct {
        Pairs settings;
        const char *key;
        int result;
        const char *set;
    } cases[] = {
        {{{"httpport", "8080"}}, "httpport", 0, "8080"},
        {{}, "httpport", 0, ""},
        {{{"httpport", "65536"}}, "httpport", -1, ""},
        {{{"ftplowport", "55536"}, {"ftphighport", "55543"}}, "ftplowport", 0, "55536-55543"},
        {{{"ftplowport", "55543"}, {"ftphighport", "55536"}}, "ftphighport", 0, "55536-55543"},
        {{{"ftplowport", "60000"}, {"ftphighport", "60000"}}, "ftplowport", 0, "60000"},
        {{{"ftplowport", "60000"}}, "ftplowport", 0, ""},
        {{{"ftphighport", "60000"}}, "ftplowport", -1, ""},
    };
    for (const auto &c : cases) {
        WriteSettings(kSettings, c.settings);
        // A fresh set for each row keeps the ports of one row out of the next one's text.
        QLIB_PORT_RANGE *set = QLIBPortRangeCreate();
        EXPECT_EQ(GetServicePort(c.key, set), c.result) << c.key;
        std::string text;
        for (const KEST_SERVICE_CONF_PORT *node = set->first; node != nullptr; node = node->next) {
            text += std::to_string(node->begin) +
                    (node->is_range ? "-" + std::to_string(node->end) : "");
        }
        EXPECT_EQ(text, c.set) << c.key;
        QLIBPortRangeFree(set);
    }
    EXPECT_EQ(GetServicePort(nullptr, nullptr), -1);
}

TEST_F(PortConflict, SocketsBoundNowConflictUnlessTheyAreTheSkippedServices)
{
    // This definition is what ties the name TFTP to 69/udp, so that the skip list can excuse the
    // socket bound to that port.
    WriteFile("/usr/kest/etc/services.d/tftp.sc",
              "[TFTP]\ntitle=T\ndesc=D\ndst.ports=\"69/udp\"\n");
    // Both sockets stay in scope until the test ends, so the two ports remain bound during every
    // check below.
    Socket udp(Bound(SOCK_DGRAM, 69));
    Socket tcp(Bound(SOCK_STREAM, 2049));
    // Only a socket of an asked protocol counts, so 2049 is free for udp and taken for tcp. The
    // reversed range 100:40 still covers 69. The name nfs excuses 2049 although this test writes
    // no definition for it.
    const struct {
        const char *skip;
        const char *ports;
        const char *protocols;
        int result;
    } cases[] = {
        {"", "69", "udp", 1},     {"", "69", "tcp", 0},      {"", "60:70", "tcp,udp", 1},
        {"TFTP", "69", "udp", 0}, {"", "100:40", "udp", 1},  {"", "2049", "udp", 0},
        {"", "2049", "TCP", 1},   {"nfs", "2049", "tcp", 0}, {"", "1000:1010", "tcp,udp", 0},
    };
    for (const auto &c : cases) {
        Answer answer = Check(c.skip, c.ports, c.protocols, 0x10);
        EXPECT_EQ(answer.result, c.result) << c.skip << " " << c.ports << " " << c.protocols;
        // A conflict found here shows in the return value alone, so a caller must not take an
        // empty list to mean that the ports are free.
        EXPECT_EQ(answer.pieces, Texts{}) << "this source adds no pieces";
    }
    // The code is cleared first so that the value read below can only have been set by this call.
    QLIBCErrSetCode(0);
    EXPECT_EQ(Check("", "0", "udp", 0x10).result, -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // Port 69 is bound, yet the unreadable second item makes the answer -1 and not 1.
    EXPECT_EQ(Check("", "69,x", "udp", 0x10).result, -1);
    EXPECT_EQ(Check("", "0", "udp", 0x8).result, 0) << "item 0 is refused by this source only";
}

TEST_F(PortConflict, VirtualHostPortsCountUnlessTheSkipListNamesTheirService)
{
    WriteFile(KEST_VHOST_HTTP_CONF, "Listen 8080\nListen\t8081\n");
    WriteFile(KEST_VHOST_HTTPS_CONF, "Listen 8443\n");
    // The hosts of the two files belong to different services: http or http_extra excuses 8080 and
    // 8081, while 8443 needs https. The range 8082:8442 fills the gap between the hosts exactly
    // and touches neither side.
    const struct {
        const char *skip;
        const char *ports;
        int result;
    } cases[] = {
        {"TFTP", "8080", 1}, {"TFTP,http", "8080:8081", 0},  {"http_extra", "8081", 0},
        {"http", "8443", 1}, {"https http", "8443,8080", 0}, {"", "8082:8442", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Check(c.skip, c.ports, "tcp", 0x10).result, c.result) << c.skip << " " << c.ports;
    }
    // A socket on a port of a skipped host is that host's.
    Socket web(Bound(SOCK_STREAM, 8080));
    EXPECT_EQ(Check("TFTP,http", "8080", "tcp", 0x10).result, 0);

    WriteFile(KEST_VHOST_HTTP_CONF, ListenLines(31, 9000));
    // Port 1 is no host's port, so the -1 comes from reading the file: with maxvhost unset, 31
    // hosts are too many.
    EXPECT_EQ(Check("", "1", "tcp", 0x10).result, -1);
    WriteSettings(kSettings, {{"maxvhost", "31"}});
    EXPECT_EQ(Check("", "1", "tcp", 0x10).result, 0);
    // The limit itself is checked: 0 and 101 are out of range and "many" is no number. The file
    // still holds the 31 hosts that were accepted a moment ago.
    for (const char *wrong : {"0", "101", "many"}) {
        WriteSettings(kSettings, {{"maxvhost", wrong}});
        QLIBCErrSetCode(0);
        EXPECT_EQ(Check("", "1", "tcp", 0x10).result, -1) << wrong;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER) << wrong;
    }
}

TEST_F(PortConflict, EverySelectedSourceRunsAndArgumentsAreChecked)
{
    WriteSettings(kSettings, {{"ftpport", "21"}});
    WriteFile(kRules, ForwardRule("r1", "web", "21", "21"));
    // Port 21 is in the rule twice and in ftpport as well. With 0x8 among the flags the finds are
    // merged and the protocol becomes 0; the rules alone would list both of theirs.
    Answer answer = Check("", "21", "tcp", 0x2 | 0x4 | 0x8);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.pieces, Texts{"21/0"}) << "one merged piece for all three";
    EXPECT_EQ(Check("", "21", "tcp", 0x1).result, 0) << "the firewall bit selects no source";
    // Each row spoils one argument. Flags of 0 and 32 are refused, unlike 0x1 above, which is a
    // known bit that finds nothing.
    const struct {
        const char *skip;
        const char *ports;
        const char *protocols;
        int flags;
    } refused[] = {
        {nullptr, "21", "tcp", 0x8}, {"", nullptr, "tcp", 0x8}, {"", "21", nullptr, 0x8},
        {"", "21", "tcp", 0},        {"", "21", "tcp", 32},
    };
    for (const auto &c : refused) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(Check(c.skip, c.ports, c.protocols, c.flags).result, -1) << c.flags;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    // Called directly because Check passes a valid place for the list each time.
    EXPECT_EQ(KESTServiceIsPortConflict("", "21", "tcp", 0x8, nullptr), -1);
}

TEST(VirtualHosts, ListenLinesGiveThePorts)
{
    int ports[4] = {};
    EXPECT_EQ(KESTVHostPortGet("/nowhere.conf", ports, 4), 0);
    WriteFile(
        "/tmp/vhost.conf",
        "# Listen 1\n  Listen 8080  \nListen\t8081\nListenNoPort\nServerName x\nListen 8082\n");
    // The commented line and the other directive are passed over, blanks and tabs around the port
    // are accepted, and the line without a port is logged but does not stop the reading. Three
    // ports remain, in file order.
    EXPECT_EQ(KESTVHostPortGet("/tmp/vhost.conf", ports, 4), 3);
    EXPECT_EQ(std::vector<int>(ports, ports + 3), (std::vector<int>{8080, 8081, 8082}));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "vhost_port_get.cpp:%d The line format is wrong!! szLine=ListenNoPort."));
    // Three ports do not fit into two places, and the call fails rather than returning the first
    // two.
    EXPECT_EQ(KESTVHostPortGet("/tmp/vhost.conf", ports, 2), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "vhost_port_get.cpp:%d The number of virtual host port is greater than 2!!"));
    EXPECT_EQ(KESTVHostPortGet(nullptr, ports, 2), -1);
}

TEST(VirtualHosts, TheListingKeepsCompleteHostsHttpFirst)
{
    WriteFile(
        KEST_VHOST_HTTPS_CONF,
        "<VirtualHost *:443>\n ServerName secure.example:443\n DocumentRoot \"/volume1/web/secure\"\n"
        "</VirtualHost>\n");
    // Two of these six hosts are complete. The others drop out without an error: a wildcard name,
    // no DocumentRoot, no ServerName, and a DocumentRoot with nothing after its last slash.
    WriteFile(
        KEST_VHOST_HTTP_CONF,
        "NameVirtualHost *:80\nListen 80\n\n# a comment\n"
        "<VirtualHost *:8080>\n\tServerName\tshop.example:8080\n\tDocumentRoot /volume1/web/shop\n</VirtualHost>\n"
        "<VirtualHost *:80>\nServerName *.example\nDocumentRoot /volume1/web/any\n</VirtualHost>\n"
        "<VirtualHost *:81>\nServerName noroot.example\n</VirtualHost>\n"
        "<VirtualHost *:82>\nDocumentRoot /volume1/web/noname\n</VirtualHost>\n"
        "<VirtualHost *:83>\nServerName blog\nDocumentRoot /volume1/web/blog/\n</VirtualHost>\n"
        "<VirtualHost *:84>\nServerName wiki\nDocumentRoot /volume1/web/wiki\n</VirtualHost>\n");
    KEST_VHOST_INFO *list = nullptr;
    ASSERT_EQ(KESTVHostInfoGet(&list), 3);
    Texts hosts;
    for (const KEST_VHOST_INFO *host = list; host != nullptr; host = host->next) {
        hosts.push_back(std::to_string(host->type) + " " + std::to_string(host->port) + " " +
                        host->server_name + " " + host->doc_root_name);
    }
    // Type 0 is http and comes first although the https file was written first. The port is cut
    // off the server name, and only the last part of the document root is kept.
    EXPECT_EQ(hosts,
              (Texts{"0 8080 shop.example shop", "0 84 wiki wiki", "1 443 secure.example secure"}));
    KESTVHostInfoListFree(list);

    // Unlike the incomplete hosts above, these break the block structure or give a root without a
    // slash, and the whole listing fails. In the last one a complete host comes before the stray
    // end tag, yet no list is handed out.
    const char *broken[] = {
        "<VirtualHost *:80>\n<VirtualHost *:81>\n</VirtualHost>\n",
        "ServerName early\n",
        "DocumentRoot /early\n",
        "<VirtualHost *:80>\nServerName a\nDocumentRoot nowhere\n</VirtualHost>\n",
        "<VirtualHost *:80>\nServerName a\nDocumentRoot /a\n</VirtualHost>\n</VirtualHost>\n",
    };
    for (const char *content : broken) {
        WriteFile(KEST_VHOST_HTTP_CONF, content);
        // The earlier list has been freed, so the pointer is reset; otherwise the null check below
        // would see the old address.
        list = nullptr;
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTVHostInfoGet(&list), -1) << content;
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER) << content;
    }
    EXPECT_EQ(KESTVHostInfoGet(nullptr), -1);
}
