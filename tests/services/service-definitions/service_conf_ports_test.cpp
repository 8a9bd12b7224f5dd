// Port nodes and definitions in memory, port-range sets, the protocol table
// and the text forms of port lists.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kest_service_conf.h"
#include "qlib_err.h"

namespace {

using Texts = std::vector<std::string>;

// The set as "1-5,10", after checking that count matches its nodes and
// that every node keeps the set's form.
std::string SetText(const QLIB_PORT_RANGE *set)
{
    // Builds the text as it walks, so a failed check prints the part of the set read before the
    // bad node.
    std::string text;
    int nodes = 0;
    for (const KEST_SERVICE_CONF_PORT *node = set->first; node != nullptr; node = node->next) {
        ++nodes;
        // A range whose two ends are equal must be stored as a single port, so the flag has to
        // follow from begin and end: 80-80 has to become 80 with is_range 0.
        EXPECT_EQ(node->is_range, node->begin != node->end ? 1u : 0u) << text;
        EXPECT_LE(node->begin, node->end);
        if (node->next != nullptr) {
            // At least one free port must lie between neighbours. After 5 a node starting at 7
            // passes (7 > 6), but one starting at 6 fails, because the set should have merged the
            // two into 5-6.
            EXPECT_GT(node->next->begin, node->end + 1) << "sorted, disjoint, not touching";
        }
        text += (text.empty() ? "" : ",") + std::to_string(node->begin);
        if (node->is_range) {
            text += "-" + std::to_string(node->end);
        }
    }
    // The count is of nodes, not of ports: "1-5,10" has a count of 2.
    EXPECT_EQ(set->count, nodes) << text;
    return text;
}

// Leaving out the end gives a single port with end 0, so the node is deliberately not in the set's
// own form, where end equals begin. The code under test has to fill that in.
KEST_SERVICE_CONF_PORT Port(int begin, int end = -1)
{
    KEST_SERVICE_CONF_PORT node = {};
    node.begin = begin;
    node.is_range = end >= 0 ? 1 : 0;
    node.end = end >= 0 ? end : 0;
    return node;
}

// Owns one range set for the length of a scope. Copying is deleted because two owners would free
// the same set twice.
class Set {
public:
    Set() : set_(QLIBPortRangeCreate()) {}
    ~Set() { QLIBPortRangeFree(set_); }
    Set(const Set &) = delete;
    Set &operator=(const Set &) = delete;
    QLIB_PORT_RANGE *Get() const { return set_; }
    std::string Text() const { return SetText(set_); }

private:
    QLIB_PORT_RANGE *set_;
};

// The list as "80", "8000:9000" texts in list order, with the protocol bits
// each node carries.
Texts ListTexts(const KEST_SERVICE_CONF_PORT *list)
{
    // Prints the fields just as stored, without ordering the ends, so a node holding 9000 to 8000
    // shows as "9000:8000". "69/2/1" is port 69, protocol bits 2, kind 1.
    Texts texts;
    for (; list != nullptr; list = list->next) {
        std::string text = std::to_string(list->begin);
        if (list->is_range) {
            text += ":" + std::to_string(list->end);
        }
        texts.push_back(text + "/" + std::to_string(list->protocol) + "/" +
                        std::to_string(list->kind));
    }
    return texts;
}

}  // namespace

// The starting set is itself built through the function under test. For the fourth case, 3-19
// swallows 5 and 8-9, then touches 2 on one side and 20 on the other, so all five pieces end as
// the single node 2-20.
TEST(PortRange, AddMergesWhatItOverlapsOrTouches)
{
    const struct {
        std::vector<KEST_SERVICE_CONF_PORT> start;
        KEST_SERVICE_CONF_PORT added;
        const char *result;
    } cases[] = {
        {{Port(1, 4)}, Port(5), "1-5"},
        {{Port(5), Port(15), Port(30)}, Port(10, 20), "5,10-20,30"},
        {{Port(2), Port(5), Port(8, 9), Port(20)}, Port(1, 12), "1-12,20"},
        {{Port(2), Port(5), Port(8, 9), Port(20)}, Port(3, 19), "2-20"},
        {{Port(10, 20)}, Port(9), "9-20"},
        {{Port(10, 20)}, Port(21, 25), "10-25"},
        {{Port(10, 20)}, Port(12, 14), "10-20"},
        {{Port(10, 20)}, Port(20), "10-20"},
        {{Port(10, 20)}, Port(22), "10-20,22"},
        {{Port(10, 20)}, Port(1, 8), "1-8,10-20"},
        {{}, Port(7), "7"},
        {{Port(5)}, Port(5), "5"},
        // Written high to low, a range still lands where it belongs.
        {{Port(5), Port(100)}, Port(40, 30), "5,30-40,100"},
    };
    for (const auto &c : cases) {
        Set set;
        // Taken by value because the table is const and adding may write to the node it is given,
        // as the single port further down shows.
        for (KEST_SERVICE_CONF_PORT node : c.start) {
            ASSERT_EQ(QLIBPortRangeAdd(set.Get(), &node), 0);
        }
        SCOPED_TRACE(set.Text() + " + " + std::to_string(c.added.begin));
        KEST_SERVICE_CONF_PORT added = c.added;
        EXPECT_EQ(QLIBPortRangeAdd(set.Get(), &added), 0);
        EXPECT_EQ(set.Text(), c.result);
        // Checks begin alone, since end may be filled in for a single port. For the range written
        // 40 to 30 this means the set orders its own copy and leaves the caller's begin at 40.
        EXPECT_EQ(added.begin, c.added.begin) << "the caller's node is its own";
    }
    KEST_SERVICE_CONF_PORT single = Port(42);
    // A leftover end on a node with is_range 0 must be ignored and overwritten. If it were
    // believed, the set would hold 42-99.
    single.end = 99;
    Set set;
    ASSERT_EQ(QLIBPortRangeAdd(set.Get(), &single), 0);
    EXPECT_EQ(single.end, 42) << "a single port's end is its begin";
    EXPECT_EQ(set.Text(), "42");
    EXPECT_EQ(QLIBPortRangeAdd(nullptr, &single), -1);
    EXPECT_EQ(QLIBPortRangeAdd(set.Get(), nullptr), -1);
}

TEST(PortRange, ImportReadsPortsAndRangesEitherWayRound)
{
    // In the last case 4:6 touches 1-3 and gives 1-6, 10:12 stays apart, and 7:9 then closes the
    // gap on both sides, leaving 1-12. New ranges must therefore be merged with both neighbours,
    // whatever order the text has.
    const struct {
        const char *start;
        const char *text;
        const char *result;
    } cases[] = {
        {"", "8000:8080,80", "80,8000-8080"},
        {"", " 443 , 80,,81 ", "80-81,443"},
        {"", "100:90", "90-100"},
        {"5", "", "5"},
        {"5", ", ,", "5"},
        {"1:3", "4:6,10:12,7:9", "1-12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Set set;
        // An empty start text must also return 0 and add nothing. Blank items are skipped here,
        // while KESTServiceConfPortsGet refuses them.
        ASSERT_EQ(QLIBPortRangeImport(set.Get(), c.start), 0);
        EXPECT_EQ(QLIBPortRangeImport(set.Get(), c.text), 0);
        EXPECT_EQ(set.Text(), c.result);
    }
    Set set;
    EXPECT_EQ(QLIBPortRangeImport(set.Get(), nullptr), -1);
    EXPECT_EQ(QLIBPortRangeImport(nullptr, "80"), -1);
}

TEST(PortRange, OverlapIsTheIntersectionAndJoinLeavesItsSourceAlone)
{
    // The first two rows swap the operands to show that the order does not matter. 1:10 and 11:20
    // touch but share no port, so their overlap is empty, although adding both to one set would
    // merge them.
    const struct {
        const char *a;
        const char *b;
        const char *overlap;
    } cases[] = {
        {"1:10,20:30", "5:25", "5-10,20-25"},
        {"5:25", "1:10,20:30", "5-10,20-25"},
        {"1:10", "11:20", ""},
        {"", "1:100", ""},
        {"1:100", "", ""},
        {"1:100", "3,7,50:60,99:120", "3,7,50-60,99-100"},
        {"10:20,30:40,50:60", "15:55", "15-20,30-40,50-55"},
        {"21", "21", "21"},
        {"1:5,7", "5:7", "5,7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " & " + c.b);
        Set a, b, out;
        ASSERT_EQ(QLIBPortRangeImport(a.Get(), c.a), 0);
        ASSERT_EQ(QLIBPortRangeImport(b.Get(), c.b), 0);
        EXPECT_EQ(QLIBPortRangeOverlap(a.Get(), b.Get(), out.Get()), 0);
        EXPECT_EQ(out.Text(), c.overlap);
    }

    // Joining follows the merge rules of adding: 4 extends 1-3 to 1-4, 8-9 touches 10 and gives
    // 8-10, and 40 stands alone. The source must read the same afterwards.
    Set dst, src;
    ASSERT_EQ(QLIBPortRangeImport(dst.Get(), "1:3,10"), 0);
    ASSERT_EQ(QLIBPortRangeImport(src.Get(), "4,8:9,40"), 0);
    EXPECT_EQ(QLIBPortRangeJoin(dst.Get(), src.Get()), 0);
    EXPECT_EQ(dst.Text(), "1-4,8-10,40");
    EXPECT_EQ(src.Text(), "4,8-9,40");
    EXPECT_EQ(QLIBPortRangeJoin(dst.Get(), nullptr), -1);
    EXPECT_EQ(QLIBPortRangeOverlap(dst.Get(), nullptr, src.Get()), -1);
}

TEST(ServicePort, ComposeChecksTheTemplateAndBuildsTheListBackwards)
{
    struct Case {
        uint32_t kind, isRange, protocol;
        int begin, end;
        bool valid;
    };
    // Kind and is_range may only be 0 or 1, and a range may not run downwards, though 80 to 80 is
    // accepted. Protocol needs bit 1 or bit 2: 4 has neither and fails, while 5 passes because it
    // contains bit 1.
    const Case cases[] = {
        {1, 0, 2, 69, 0, true},  {0, 1, 3, 8000, 8080, true},  {1, 1, 1, 80, 80, true},
        {2, 0, 1, 80, 0, false}, {0, 2, 1, 80, 0, false},      {0, 0, 0, 80, 0, false},
        {0, 0, 4, 80, 0, false}, {0, 1, 1, 9000, 8000, false}, {1, 0, 0x5, 80, 0, true},
    };
    for (const Case &c : cases) {
        KEST_SERVICE_CONF_PORT node = {c.kind, c.isRange, c.protocol, c.begin, c.end, nullptr};
        KEST_SERVICE_CONF_PORT *list = nullptr;
        // Clears the code left by the previous case. Without this an old error could satisfy a
        // failing case or spoil a passing one, which expects 0.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceComposePortInfo(&node, &list), c.valid ? 0 : -1)
            << c.kind << " " << c.isRange << " " << c.protocol << " " << c.begin << ":" << c.end;
        EXPECT_EQ(list != nullptr, c.valid);
        EXPECT_EQ(QLIBCErrGet(), c.valid ? 0 : QLIB_ERR_BAD_PARAMETER);
        KESTServiceConfPortListFree(list);
    }
    KEST_SERVICE_CONF_PORT *list = nullptr;
    // Each node goes to the front, so 21, 22, 23 come out as 23, 22, 21. The template is a local
    // of the loop body and is gone when the list is read, so the list must hold copies.
    for (int port : {21, 22, 23}) {
        KEST_SERVICE_CONF_PORT node = {1, 0, 1, port, 0, nullptr};
        ASSERT_EQ(KESTServiceComposePortInfo(&node, &list), 0);
    }
    EXPECT_EQ(ListTexts(list), (Texts{"23/1/1", "22/1/1", "21/1/1"}));
    KEST_SERVICE_CONF_PORT node = {1, 0, 1, 80, 0, nullptr};
    EXPECT_EQ(KESTServiceComposePortInfo(&node, nullptr), -1);
    EXPECT_EQ(KESTServiceComposePortInfo(nullptr, &list), -1);
    KESTServiceConfPortListFree(list);
}

TEST(ServicePort, ComposeSectionCopiesTheDefinitionAndItsPortLists)
{
    KEST_SERVICE_CONF_SECTION tmpl = {};
    snprintf(tmpl.id, sizeof tmpl.id, "TFTP");
    snprintf(tmpl.title, sizeof tmpl.title, "TFTP");
    snprintf(tmpl.title_key_section, sizeof tmpl.title_key_section, "firewall");
    snprintf(tmpl.desc_key_name, sizeof tmpl.desc_key_name, "firewall_service_desc_tftp");
    tmpl.port_forward = 1;
    // Both nodes live on the stack and belong to the template, so only the composed list is freed
    // at the end. The second node later serves as the source list and as the tail of the
    // destination list at once.
    KEST_SERVICE_CONF_PORT second = {1, 1, 2, 6000, 6010, nullptr};
    KEST_SERVICE_CONF_PORT first = {1, 0, 2, 69, 0, &second};
    tmpl.dst_ports = &first;

    KEST_SERVICE_CONF_SECTION *list = nullptr;
    ASSERT_EQ(KESTServiceComposeSectionInfo(&tmpl, &list), 0);
    tmpl.src_ports = &second;
    // Changing the template between the calls shows that the first section keeps its own text and
    // its own null source list. New sections go to the front, so "OTHER" comes before "TFTP".
    snprintf(tmpl.id, sizeof tmpl.id, "OTHER");
    ASSERT_EQ(KESTServiceComposeSectionInfo(&tmpl, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->id, "OTHER");
    EXPECT_EQ(ListTexts(list->src_ports), (Texts{"6000:6010/2/1"}));
    const KEST_SERVICE_CONF_SECTION *tftp = list->next;
    ASSERT_NE(tftp, nullptr);
    EXPECT_STREQ(tftp->id, "TFTP");
    EXPECT_STREQ(tftp->title, "TFTP");
    EXPECT_STREQ(tftp->title_key_section, "firewall");
    EXPECT_STREQ(tftp->desc_key_name, "firewall_service_desc_tftp");
    EXPECT_EQ(tftp->port_forward, 1);
    EXPECT_EQ(tftp->src_ports, nullptr);
    // A section's port list keeps the template's order. Copying it by plain repeated calls of
    // KESTServiceComposePortInfo would turn it round, because that function adds at the front.
    EXPECT_EQ(ListTexts(tftp->dst_ports), (Texts{"69/2/1", "6000:6010/2/1"})) << "in its own order";
    EXPECT_NE(tftp->dst_ports, &first) << "a copy";
    EXPECT_EQ(tftp->next, nullptr);
    EXPECT_EQ(KESTServiceComposeSectionInfo(nullptr, &list), -1);
    EXPECT_EQ(KESTServiceComposeSectionInfo(&tmpl, nullptr), -1);
    KESTServiceConfSectionListFree(list);
}

TEST(ServicePort, TheProtocolTableHasTcpThenUdp)
{
    EXPECT_EQ(KESTServiceProtocolCount(), 2);
    // Rows count from 0 while the values are bits to be combined, so row 1 gives bit 2 and the two
    // numbers must not be mixed up.
    const struct {
        int row;
        int bit;
        const char *name;
    } rows[] = {{0, 1, "tcp"}, {1, 2, "udp"}};
    for (const auto &r : rows) {
        int bit = 0;
        // Exactly room for three letters and the terminator, so this is the smallest size that
        // must work. Size 3 is refused below with QLIB_ERR_RESULT_TOO_LONG.
        char name[4];
        EXPECT_EQ(KESTServiceProtocolBitGet(r.row, &bit), 0);
        EXPECT_EQ(bit, r.bit);
        EXPECT_EQ(KESTServiceProtocolNameGet(r.row, name, sizeof name), 0);
        EXPECT_STREQ(name, r.name);
    }
    char name[8];
    int bit = 0;
    // The nearest rows outside the valid 0 to 1, one on each side.
    for (int row : {-1, 2}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceProtocolBitGet(row, &bit), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceProtocolNameGet(row, name, sizeof name), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(KESTServiceProtocolBitGet(0, nullptr), -1);
    EXPECT_EQ(KESTServiceProtocolNameGet(0, nullptr, 8), -1);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceProtocolNameGet(1, name, 3), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_RESULT_TOO_LONG);
}

TEST(ServicePort, ProtocolListsParseInPlace)
{
    // Parsing trims and lower-cases the text and cuts it at the first comma, so "udp, TCP" leaves
    // "udp" behind. Blank text means both protocols (1 + 2 = 3), and one unknown name fails the
    // whole list even after a good one.
    const struct {
        const char *text;
        int bits;
        const char *after;  // what the caller's text holds then
    } cases[] = {
        {"tcp", 1, "tcp"}, {" UDP ", 2, "udp"}, {"tcp,udp", 3, "tcp"}, {"udp, TCP", 3, "udp"},
        {"", 3, ""},       {"  ", 3, ""},       {"icmp", -1, "icmp"},  {"tcp,sctp", -1, "tcp"},
    };
    for (const auto &c : cases) {
        // A writable copy with its own storage is needed because the parser changes its argument.
        // Callers that still want the text must keep a copy too.
        char text[32];
        snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(KESTServiceConfProtocolParse(text), c.bits) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
    }
    EXPECT_EQ(KESTServiceConfProtocolParse(nullptr), 3);
}

TEST(ServicePort, PortTextsReadIntoListsAndWriteBack)
{
    // What follows the slash applies to every port before it, and no slash or nothing after it
    // means both protocols. Nodes are added at the front, so writing back reverses the text. A
    // range keeps its written order in the node and is put low to high only when written out.
    const struct {
        const char *text;
        Texts nodes;        // in list order: reverse text order
        const char *ports;  // written back
        const char *protocols;
    } cases[] = {
        {"80,443", {"443/3/1", "80/3/1"}, "443,80", "tcp,udp"},
        {"69/udp", {"69/2/1"}, "69", "udp"},
        {"137:139, 445 /tcp,udp", {"445/3/1", "137:139/3/1"}, "445,137:139", "tcp,udp"},
        {"9000:8000/TCP", {"9000:8000/1/1"}, "8000:9000", "tcp"},
        {"0,65535/", {"65535/3/1", "0/3/1"}, "65535,0", "tcp,udp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        KEST_SERVICE_CONF_PORT *list = nullptr;
        // The direction passed here becomes the kind of each node, which is the last number in the
        // expected texts.
        ASSERT_EQ(KESTServiceConfPortsGet(c.text, 1, &list), 0);
        EXPECT_EQ(ListTexts(list), c.nodes);
        char ports[64], protocols[16];
        EXPECT_EQ(KESTServiceConfPortsToStr(list, ports, sizeof ports, protocols, sizeof protocols),
                  0);
        EXPECT_STREQ(ports, c.ports);
        EXPECT_STREQ(protocols, c.protocols);
        KESTServiceConfPortListFree(list);
    }
    // Blank items are errors here, as are open ranges and ports above 65535. The list must stay
    // null even where an earlier item was good, such as the 80 in "80,,81", so nothing is left for
    // the caller to free.
    for (const char *bad :
         {"65536", "8a", "", "/tcp", "80,,81", "80:", ":80", "80/icmp", "1:2:3", "-1"}) {
        KEST_SERVICE_CONF_PORT *list = nullptr;
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceConfPortsGet(bad, 0, &list), -1) << bad;
        EXPECT_EQ(list, nullptr) << bad;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER) << bad;
    }
    KEST_SERVICE_CONF_PORT *list = nullptr;
    EXPECT_EQ(KESTServiceConfPortsGet("80", 2, &list), -1) << "direction 0 or 1";
    ASSERT_EQ(KESTServiceConfPortsGet("80", 0, &list), 0);
    // Remembers the head to show that a refused call neither replaces nor extends a list already
    // in use.
    KEST_SERVICE_CONF_PORT *kept = list;
    EXPECT_EQ(KESTServiceConfPortsGet("81", 0, &list), -1) << "the list must be empty";
    EXPECT_EQ(list, kept);
    KESTServiceConfPortListFree(list);
}

TEST(ServicePort, WritingPortTextsNeedsOneProtocolAndRoom)
{
    // Declared last to first because each node needs the address of the next one. They are stack
    // nodes, so this list must not be passed to KESTServiceConfPortListFree.
    KEST_SERVICE_CONF_PORT third = {1, 0, 1, 3, 0, nullptr};
    KEST_SERVICE_CONF_PORT second = {1, 1, 1, 20, 10, &third};
    KEST_SERVICE_CONF_PORT first = {1, 0, 1, 1, 0, &second};
    char ports[16], protocols[8];
    ASSERT_EQ(KESTServiceConfPortsToStr(&first, ports, sizeof ports, protocols, sizeof protocols),
              0);
    EXPECT_STREQ(ports, "1,10:20,3");
    EXPECT_STREQ(protocols, "tcp");

    QLIBCErrSetCode(0);
    // "1,10:20,3" has 9 characters and needs 10 bytes with its terminator, so 9 fails and 10
    // works. Likewise "tcp" needs 4 bytes and 3 fails.
    EXPECT_EQ(KESTServiceConfPortsToStr(&first, ports, 9, protocols, sizeof protocols), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_RESULT_TOO_LONG);
    EXPECT_EQ(KESTServiceConfPortsToStr(&first, ports, 10, protocols, 4), 0);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceConfPortsToStr(&first, ports, 10, protocols, 3), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_RESULT_TOO_LONG);

    // There is one protocol text for the whole list, so nodes with bits 1, 1 and 3 cannot be
    // written.
    third.protocol = 3;
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceConfPortsToStr(&first, ports, sizeof ports, protocols, sizeof protocols),
              -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // Now the nodes agree, but on a bit that no row of the protocol table has, so there is no name
    // to write.
    first.protocol = second.protocol = third.protocol = 4;
    EXPECT_EQ(KESTServiceConfPortsToStr(&first, ports, sizeof ports, protocols, sizeof protocols),
              -1);
    EXPECT_EQ(KESTServiceConfPortsToStr(nullptr, ports, sizeof ports, protocols, sizeof protocols),
              -1);
}
