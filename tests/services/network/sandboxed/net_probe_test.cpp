// The connection probe, the resolver, the used ports and the counters on the
// sandbox's own network namespace: real sockets on loopback, veths, and the
// NetBIOS tool's stand-in.

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "kest_net_probe.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/loopback_socket.h"
#include "support/devices/net_devices.h"
#include "support/stand-ins/domain_tools.h"

namespace {

using kest::test::Bound;
using kest::test::ConnectTo;
using kest::test::PortOf;
using kest::test::Socket;
using kest::test::StandInCalls;
using Clock = std::chrono::steady_clock;

class Probe : public testing::Test {
protected:
    void SetUp() override
    {
        // The printer has two answers: the first is no address, so the second has to be reached.
        kest::test::InstallStandInNmblookup({{"fileserver", "127.0.0.1"},
                                             {"printer", "not-an-address"},
                                             {"printer", "127.0.0.99"}});
        kest::test::WriteFile("/etc/hosts",
                              "127.0.0.1\tlocalhost\n::1\tdual\n127.0.0.1\tdual\n"
                              "127.0.0.2\tthree\n127.0.0.3\tthree\n127.0.0.4\tthree\n");
        // Every line of a name, not only the first.
        kest::test::WriteFile("/etc/host.conf", "multi on\n");
    }
};

// The probe returns before accept is called, because the kernel completes the handshake for a
// connection waiting in the backlog. The buffer starts as ones so that a received zero can be told
// from an untouched byte. An address in digits needs no NetBIOS query, hence the empty call list.
TEST_F(Probe, AListenerIsConnectedAndGetsOneZeroByte)
{
    Socket listener(Bound(SOCK_STREAM, 0));
    EXPECT_EQ(QLIBNetIsConnected("127.0.0.1", PortOf(listener.Fd()), 2), 1);
    Socket accepted(accept(listener.Fd(), nullptr, nullptr));
    char bytes[4] = {1, 1, 1, 1};
    EXPECT_EQ(recv(accepted.Fd(), bytes, sizeof bytes, 0), 1);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(recv(accepted.Fd(), bytes, sizeof bytes, 0), 0);  // then closed
    EXPECT_EQ(StandInCalls(), std::vector<std::string>{});
}

TEST_F(Probe, ARefusedPortIsNotConnectedAtOnce)
{
    int port;
    {
        // The socket is closed at the end of this block, which leaves a port number that was free
        // a moment ago and has no listener. The kernel refuses such a connection at once.
        Socket gone(Bound(SOCK_STREAM, 0));
        port = PortOf(gone.Fd());
    }
    auto start = Clock::now();
    EXPECT_EQ(QLIBNetIsConnected("127.0.0.1", port, 5), 0);
    // Short of the five seconds, however loaded the machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(StandInCalls(), std::vector<std::string>{});
}

TEST_F(Probe, AFullBacklogIsNotConnectedAfterTheLimit)
{
    // With a backlog of 0 one connection fills the queue; the next handshake
    // is never answered.
    Socket listener(Bound(SOCK_STREAM, 0, 0));
    int port = PortOf(listener.Fd());
    // The filler has to stay open until the probe is over, or its place in the queue could come
    // free.
    Socket filler(ConnectTo(port));
    auto start = Clock::now();
    EXPECT_EQ(QLIBNetIsConnected("127.0.0.1", port, 1), 0);
    auto waited = Clock::now() - start;
    // The lower bound is 10 ms short of the one-second limit to allow for rounding in the timer.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST_F(Probe, ASingleLabelNameIsProbedThroughNetbios)
{
    Socket listener(Bound(SOCK_STREAM, 0));
    int port = PortOf(listener.Fd());
    EXPECT_EQ(QLIBNetIsConnected("fileserver", port, 2), 1);
    // An answer whose first word is no address is passed over; the next one
    // has no listener.
    EXPECT_EQ(QLIBNetIsConnected("printer", port, 1), 0);
    EXPECT_EQ(StandInCalls(), (std::vector<std::string>{"/usr/kest/bin/nmblookup fileserver",
                                                        "/usr/kest/bin/nmblookup printer"}));
}

// A name with a dot or a colon, one that starts with a dash and would be read as an option, and an
// empty one are not passed to the tool. The last two names are passed on; a shell would run the
// commands in them and create the files in /tmp, so their absence shows that none was involved.
TEST_F(Probe, NetbiosIsAskedOnlyAboutSingleLabelsAsOneArgument)
{
    const struct {
        const char *host;
        bool asked;
    } cases[] = {
        {"nowhere.example", false},  {"no:such", false},        {"-A", false}, {"", false},
        {"a;touch$IFS/tmp/x", true}, {"$(touch /tmp/y)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        size_t before = StandInCalls().size();
        EXPECT_EQ(QLIBNetIsConnected(c.host, 9, 1), 0);
        KEST_NET_HOST_ADDR addrs[2];
        EXPECT_EQ(QLIBNetGetHostAddr(c.host, addrs, 2, 0), 0);
        std::vector<std::string> calls = StandInCalls();
        // A name that is asked about costs two calls, one from the probe and one from the address
        // lookup.
        ASSERT_EQ(calls.size(), before + (c.asked ? 2 : 0));
        if (c.asked) {
            EXPECT_EQ(calls.back(), std::string(kest::test::kNmblookup) + " " + c.host);
        }
    }
    EXPECT_FALSE(kest::test::Exists("/tmp/x"));
    EXPECT_FALSE(kest::test::Exists("/tmp/y"));
    EXPECT_EQ(QLIBNetIsConnected(nullptr, 9, 1), 0);
}

TEST_F(Probe, TheAddressesAreTriedInResolverOrder)
{
    // dual: ::1 has no listener on the port, 127.0.0.1 has.
    Socket listener(Bound(SOCK_STREAM, 0));
    int port = PortOf(listener.Fd());
    KEST_NET_HOST_ADDR addrs[4];
    ASSERT_EQ(QLIBNetGetHostAddr("dual", addrs, 4, 0), 2);
    // A set is compared because the order of the two families is the resolver's choice. Should ::1
    // come first, the probe has to go on after its refusal to reach the listener.
    std::set<std::string> found = {addrs[0].szAddr, addrs[1].szAddr};
    EXPECT_EQ(found, (std::set<std::string>{"::1", "127.0.0.1"}));
    EXPECT_EQ(QLIBNetIsConnected("dual", port, 2), 1);
}

// The result is the number of records filled, or with countAll the number found: "three" with room
// for 2 gives 2 or 3. Counting also works without a table, but with neither a table nor countAll
// the result is 0. A NetBIOS answer is not counted beyond the room, so "fileserver" with max 0
// gives 0.
TEST_F(Probe, TheResolverFillsUpToMaxAndCountsAllOnRequest)
{
    const struct {
        const char *host;
        int port;
        int max;
        bool records;
        int countAll;
        int result;
    } cases[] = {
        {"three", -1, 4, true, 0, 3},      {"three", -1, 2, true, 0, 2},
        {"three", -1, 2, true, 1, 3},      {"three", 445, 2, true, 1, 3},
        {"three", -1, 0, false, 1, 3},     {"three", -1, 4, false, 0, 0},
        {"fileserver", -1, 4, true, 0, 1}, {"fileserver", -1, 0, true, 1, 0},
        {"printer", 80, 4, true, 0, 1},    {"nowhere.example", -1, 4, true, 1, 0},
        {nullptr, -1, 4, true, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host ? c.host : "null") + " max " + std::to_string(c.max));
        // Five records for a max of at most 4 leave one behind the limit, whose filler has to
        // survive.
        KEST_NET_HOST_ADDR addrs[5];
        memset(addrs, 'Z', sizeof addrs);
        EXPECT_EQ(QLIBNetGetHostAddrWithPort(c.host, c.port, c.records ? addrs : nullptr, c.max,
                                             c.countAll),
                  c.result);
        if (!c.records || c.host == nullptr) {
            continue;
        }
        // With countAll the result can exceed the room: 3 found with max 2 means two filled
        // records.
        int filled = std::min(c.result, c.max);
        for (int i = 0; i < filled; ++i) {
            EXPECT_EQ(addrs[i].family, AF_INET);
        }
        for (int i = filled; i < c.max; ++i) {
            EXPECT_EQ(addrs[i].szAddr[0], '\0') << "record " << i << " cleared";
            EXPECT_EQ(addrs[i].family, 0);
        }
        EXPECT_EQ(addrs[c.max].szAddr[0], 'Z') << "nothing beyond max";
    }
    KEST_NET_HOST_ADDR addrs[3];
    ASSERT_EQ(QLIBNetGetHostAddr("three", addrs, 3, 0), 3);
    EXPECT_EQ((std::set<std::string>{addrs[0].szAddr, addrs[1].szAddr, addrs[2].szAddr}),
              (std::set<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    ASSERT_EQ(QLIBNetGetHostAddr("printer", addrs, 3, 0), 1);
    EXPECT_STREQ(addrs[0].szAddr, "127.0.0.99");
}

TEST(UsedPorts, AreTheDistinctLocalPortsInTheRange)
{
    // The listener and the accepted socket share local port 445, which has to come out once. Port
    // 80 lies outside the range.
    Socket listening445(Bound(SOCK_STREAM, 445));
    Socket client(ConnectTo(445));
    Socket server(accept(listening445.Fd(), nullptr, nullptr));
    Socket listening80(Bound(SOCK_STREAM, 80));
    int ports[8] = {};
    int count = 8;
    ASSERT_EQ(QLIBNetGetPortUsedInRange(ports, &count, 400, 500, 1), 0);
    EXPECT_EQ(std::vector<int>(ports, ports + count), std::vector<int>{445});

    // IPv6 sockets count; the other protocol's do not, and the room is kept.
    Socket tcp6(Bound(SOCK_STREAM, 460, 8, AF_INET6));
    Socket udp(Bound(SOCK_DGRAM, 470));
    Socket udp6(Bound(SOCK_DGRAM, 480, 8, AF_INET6));
    // The count goes in as the room in the table and comes out as the number found, so it is set
    // again before a new query.
    count = 8;
    ASSERT_EQ(QLIBNetGetPortUsedInRange(ports, &count, 400, 500, 1), 0);
    EXPECT_EQ(std::set<int>(ports, ports + count), (std::set<int>{445, 460}));
    count = 8;
    ASSERT_EQ(QLIBNetGetPortUsedInRange(ports, &count, 400, 500, 2), 0);
    EXPECT_EQ(std::set<int>(ports, ports + count), (std::set<int>{470, 480}));
    // Two TCP ports match, 445 and 460, but there is room for one.
    count = 1;
    ASSERT_EQ(QLIBNetGetPortUsedInRange(ports, &count, 400, 500, 1), 0);
    EXPECT_EQ(count, 1);
    count = 8;
    // The range lies just between the two used TCP ports, so a bound that was off by one would
    // find 445 or 460.
    ASSERT_EQ(QLIBNetGetPortUsedInRange(ports, &count, 446, 459, 1), 0);
    EXPECT_EQ(count, 0);

    count = -1;
    EXPECT_EQ(QLIBNetGetPortUsedInRange(ports, &count, 400, 500, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBNetGetPortUsedInRange(nullptr, &count, 400, 500, 1), -1);
    EXPECT_EQ(QLIBNetGetPortUsedInRange(ports, nullptr, 400, 500, 1), -1);
}

// The names of /proc/net/dev in its own order.
std::vector<std::string> DevNames()
{
    std::ifstream dev("/proc/net/dev");
    std::vector<std::string> names;
    std::string line;
    for (int i = 0; std::getline(dev, line); ++i) {
        size_t colon = line.find(':');
        // The first two lines are column headings. After them the name stands before the colon,
        // padded with blanks on its left.
        if (i >= 2 && colon != std::string::npos) {
            size_t start = line.find_first_not_of(" \t");
            names.push_back(line.substr(start, colon - start));
        }
    }
    return names;
}

long long Statistic(const std::string &device, const std::string &name)
{
    std::ifstream in("/sys/class/net/" + device + "/statistics/" + name);
    // The value stays -1 if the file cannot be opened, which keeps a missing counter apart from
    // one at zero.
    long long value = -1;
    in >> value;
    return value;
}

TEST(Counters, LeaveMonitorDevicesOutAndComeSorted)
{
    // Just the mon. end of this pair is left out; wlan0 has to appear in the list.
    kest::test::AddVeth("mon.wlan0", "wlan0");
    kest::test::AddVeth("eth0", "peer0", "10.9.0.1/24");
    // Without IPv6 the pair carries no neighbour discovery of its own, so
    // what eth0 counts is only the requests below.
    for (const char *device : {"eth0", "peer0"}) {
        std::ofstream(std::string("/proc/sys/net/ipv6/conf/") + device + "/disable_ipv6") << "1\n";
    }
    kest::test::SetLinkUp("peer0", true);
    // A packet sent before the pair's carrier is up is dropped unsent.
    for (int i = 0; i < 200 && kest::test::ReadFile("/sys/class/net/eth0/operstate") != "up\n";
         ++i) {
        // At 10 ms a round this waits two seconds at most.
        usleep(10 * 1000);
    }
    // Resolving a neighbour that is not there: requests go out of eth0 only.
    Socket udp(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in absent = kest::test::Loopback(9);
    inet_pton(AF_INET, "10.9.0.3", &absent.sin_addr);
    sendto(udp.Fd(), "x", 1, 0, reinterpret_cast<sockaddr *>(&absent), sizeof absent);
    for (int i = 0; i < 200 && Statistic("eth0", "tx_packets") < 1; ++i) {
        usleep(10 * 1000);
    }

    // The order has to match that of the read array below, as the two are compared by index.
    const char *fields[] = {"rx_bytes", "tx_bytes", "rx_packets", "tx_packets"};
    std::vector<long long> before;
    for (const char *field : fields) {
        before.push_back(Statistic("eth0", field));
    }
    KEST_NET_STAT *table = QLIBNetStatInit(16);
    ASSERT_NE(table, nullptr);
    int count = QLIBNetStatGetAll(table, 16);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].valid, 1);
        names.push_back(table[i].szName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"eth0", "lo", "peer0", "wlan0"}));
    const KEST_NET_STAT &eth0 = table[0];
    const long long read[] = {eth0.rxBytes, eth0.txBytes, eth0.rxPackets, eth0.txPackets};
    for (int i = 0; i < 4; ++i) {
        // The counters may go on rising, so the table's value is held between a reading before the
        // call and one after it.
        EXPECT_GE(read[i], before[static_cast<size_t>(i)]) << fields[i];
        EXPECT_LE(read[i], Statistic("eth0", fields[i])) << fields[i];
    }
    // The unanswered requests leave more sent than received, which would expose the two directions
    // being swapped.
    EXPECT_GT(eth0.txPackets, eth0.rxPackets);

    // A short table takes the first lines of the file, then sorts them.
    std::vector<std::string> first;
    // The limit applies to the file's order after the mon. devices are skipped; the expected names
    // are sorted afterwards, as the call does.
    for (const std::string &name : DevNames()) {
        if (name.find("mon.") == std::string::npos && first.size() < 2) {
            first.push_back(name);
        }
    }
    std::sort(first.begin(), first.end());
    ASSERT_EQ(QLIBNetStatGetAll(table, 2), 2);
    EXPECT_EQ((std::vector<std::string>{table[0].szName, table[1].szName}), first);
    QLIBNetStatFree(table);

    EXPECT_EQ(QLIBNetStatGetAll(nullptr, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBNetStatInit(0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBNetStatFree(nullptr);
}

}  // namespace
