// The interface list on veths and bridges of the sandbox's network namespace,
// with bonding, point-to-point and VLAN devices dressed by the simulation,
// and the interface, host-name and DHCP-server files.

#include <arpa/inet.h>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_net_ha_bridge.h"
#include "kest_net_interface.h"
#include "plat_net_sim.h"
#include "qlib_err.h"
#include "sandbox/mounts.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/devices/net_devices.h"
#include "support/harness/step_cut.h"
#include "support/stand-ins/recorded_program.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::AddBridge;
using kest::test::AddVeth;
using kest::test::ReadFile;
using kest::test::WriteFile;
using Names = std::vector<std::string>;

// The high-availability bridge's double: a running pair whose heartbeat
// interface is eth2.
int HaRunning()
{
    return 1;
}
int HaHeartbeat(char *buf, int size)
{
    // snprintf counts the four characters of the name, so the callback answers 0 for success.
    return snprintf(buf, static_cast<size_t>(size), "eth2") > 0 ? 0 : -1;
}
const KEST_NET_HA_BRIDGE kRunningPair = {HaRunning, HaHeartbeat};

// What every fixture has besides its own devices: lo, a guest bridge gbr0
// (left out by its name) and its port, which is the peer of eth2, so eth2's
// link runs; the peers of the other veths stay down.
void CommonDevices()
{
    // The pairs have to exist before gbr0 can take port0 and before port0 can be set up. A veth
    // has a running link just while both of its ends are up, which is why raising port0 makes eth2
    // the one running interface that the record test looks for.
    AddVeth("eth2", "port0", "10.1.3.2/24");
    AddBridge("gbr0", {"port0"});
    kest::test::SetLinkUp("port0", true);
    AddVeth("ppp0", "peer-ppp0", "10.1.4.2/24");
}

// bond0 over eth0 and eth1, and a point-to-point link.
void BondingFixture()
{
    AddVeth("eth0", "peer-eth0", "10.1.0.2/24");
    AddVeth("eth1", "peer-eth1", "10.1.1.2/24");
    AddVeth("bond0", "peer-bond0", "10.1.2.2/24");
    CommonDevices();
    // These devices are plain veths to the kernel, so the master, slave and point-to-point flags
    // come from the simulation. The helper returns void because ASSERT_EQ can be used in no other
    // kind of function.
    ASSERT_EQ(kest::netsim::Write({{"bond0", IFF_MASTER, ""},
                                   {"eth0", IFF_SLAVE, ""},
                                   {"eth1", IFF_SLAVE, ""},
                                   {"ppp0", IFF_POINTOPOINT, ""}}),
              0);
}

// eth0.10 over eth0, with the VLAN module declared loaded or not.
void VlanFixture(bool moduleLoaded)
{
    AddVeth("eth0", "peer-eth0", "10.2.0.2/24");
    AddVeth("eth0.10", "peer-vlan", "10.2.10.2/24");
    CommonDevices();
    // The third field ties the VLAN device to the device it lies on. The peers and ppp0 are there
    // to show that the list leaves them out.
    ASSERT_EQ(kest::netsim::Write({{"eth0.10", 0, "eth0"}, {"ppp0", IFF_POINTOPOINT, ""}}), 0);
    if (moduleLoaded) {
        kest::sandbox::MakeDirs("/sys/module/8021q");
    }
}

// Runs the list call and returns the names sorted, so that a comparison does not hang on the order
// of the records. The cut to max happens before the sort. A result of -1 gives an empty list,
// because the loop then has no round. The table holds 32 records, so max must not be larger.
Names Listed(int mode, int max = 32)
{
    KEST_NET_INTERFACE_INFO records[32];
    memset(records, 0, sizeof records);
    int count = QLIBNetGetInterfaceInfo(records, max, mode);
    Names names;
    for (int i = 0; i < count; ++i) {
        names.push_back(records[i].szName);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The modes add up: 1 gives the bonded ports, 2 the bond, and 3 both. Adding 4 brings in eth2, the
// heartbeat interface, which is held back while the pair runs; so 2 + 4 gives bond0 and eth2. Mode
// 8 gives the same set as 3 here. The point-to-point link, the guest bridge, its port and the veth
// peers appear in no set.
TEST(InterfaceList, BondingFixtureGivesEachModeItsSet)
{
    BondingFixture();
    KESTNetHABridgeSet(&kRunningPair);
    const struct {
        int mode;
        Names names;
    } cases[] = {
        {1, {"eth0", "eth1"}},
        {1 + 4, {"eth0", "eth1", "eth2"}},
        {2, {"bond0"}},
        {2 + 4, {"bond0", "eth2"}},
        {3, {"bond0", "eth0", "eth1"}},
        {3 + 4, {"bond0", "eth0", "eth1", "eth2"}},
        {8, {"bond0", "eth0", "eth1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(Listed(c.mode), c.names);
    }
    // With no pair registered, eth2 is an ordinary interface again, and plain mode 3 lists what 3
    // + 4 listed before.
    KESTNetHABridgeSet(nullptr);
    EXPECT_EQ(Listed(3), (Names{"bond0", "eth0", "eth1", "eth2"}));
}

// eth2 has no part in a VLAN and is listed in both modes. With the module loaded, eth0 belongs to
// mode 1 and eth0.10 to mode 2. Without it the two cannot be told apart, and both modes list all
// three names.
TEST(InterfaceList, VlanFixtureGivesEachModeItsSet)
{
    const struct {
        bool module;
        int mode;
        Names names;
    } cases[] = {
        {true, 1, {"eth0", "eth2"}},
        {true, 2, {"eth0.10", "eth2"}},
        {true, 3, {"eth0", "eth0.10", "eth2"}},
        // Without the module no device is asked whether it is a VLAN.
        {false, 1, {"eth0", "eth0.10", "eth2"}},
        {false, 2, {"eth0", "eth0.10", "eth2"}},
    };
    // The devices are made once; the loop then switches the module's folder on or off for the case
    // at hand.
    VlanFixture(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.module ? " with 8021q" : ""));
        if (c.module) {
            kest::sandbox::MakeDirs("/sys/module/8021q");
        } else {
            // The result is not checked, since the second case without the module finds the folder
            // already gone.
            rmdir("/sys/module/8021q");
        }
        EXPECT_EQ(Listed(c.mode), c.names);
    }
}

TEST(InterfaceList, RecordsCarryTheKernelsFacts)
{
    BondingFixture();
    KEST_NET_INTERFACE_INFO records[4];
    memset(records, 0, sizeof records);
    // No high-availability pair is registered in this test, so mode 2 gives eth2 beside bond0
    // without the added 4.
    ASSERT_EQ(QLIBNetGetInterfaceInfo(records, 4, 2), 2);
    const KEST_NET_INTERFACE_INFO &bond0 = records[0];
    const KEST_NET_INTERFACE_INFO &eth2 = records[1];
    ASSERT_STREQ(bond0.szName, "bond0");
    EXPECT_STREQ(bond0.szIP, "10.1.2.2");
    EXPECT_STREQ(bond0.szMask, "255.255.255.0");
    // The kernel sets further flags of its own, so the two of interest are masked out before
    // comparing. One comes from the kernel and the other from the simulation.
    EXPECT_EQ(bond0.flags & (IFF_UP | IFF_MASTER), IFF_UP | IFF_MASTER);
    EXPECT_EQ(bond0.link, 0);  // its peer is down
    // Six pairs of hex digits, five colons and the terminator make 18 bytes.
    char mac[18];
    snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", bond0.mac[0], bond0.mac[1],
             bond0.mac[2], bond0.mac[3], bond0.mac[4], bond0.mac[5]);
    // The kernel prints the address in this same lower-case form and ends it with a newline, which
    // is added here before the comparison.
    EXPECT_EQ(mac + std::string("\n"), ReadFile("/sys/class/net/bond0/address"));
    ASSERT_STREQ(eth2.szName, "eth2");
    EXPECT_EQ(eth2.link, KEST_NET_LINK_RUNNING);

    // Without a table the call just counts. The limit still holds: four devices match mode 3, but
    // a max of 2 gives 2.
    EXPECT_EQ(QLIBNetGetInterfaceInfo(nullptr, 32, 3), 4);
    EXPECT_EQ(QLIBNetGetInterfaceInfo(nullptr, 2, 3), 2);
    EXPECT_EQ(Listed(3, 2), (Names{"bond0", "eth0"}));
    // 4 adds the heartbeat interface to a selection but selects nothing by itself, so it is
    // refused just as 0 is.
    for (int mode : {0, 4}) {
        EXPECT_EQ(QLIBNetGetInterfaceInfo(records, 4, mode), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(QLIBNetGetInterfaceInfo(records, -1, 3), -1);

    // Here the mode numbers serve as types: bond0 is of type 2 and eth0 of type 1. A mismatch
    // answers 0 and also leaves an error code, which is read before the next call can change it.
    EXPECT_EQ(QLIBNetIsDevTypeMatch("bond0", 2), 1);
    EXPECT_EQ(QLIBNetIsDevTypeMatch("eth0", 2), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_UNKNOWN_TYPE);
    EXPECT_EQ(QLIBNetIsDevTypeMatch("eth0", 1), 1);
    EXPECT_EQ(QLIBNetIsBridgePort("port0"), 1);
    // A bridge is not its own port, and a name without a device is none either. The last two would
    // lead out of the device's folder if they were put into a path; they get a plain 0 as well.
    for (const char *name : {"eth0", "gbr0", "missing", "..", "../../.."}) {
        EXPECT_EQ(QLIBNetIsBridgePort(name), 0) << name;
    }
}

// The result is 1 when something is left before the dot and 0 when nothing is, as for ".example".
// Linux takes a host name of up to 64 characters, but 63 is the most that comes back, so the last
// case loses one letter.
TEST(HostName, IsCutAtItsFirstDot)
{
    const struct {
        std::string set;
        int result;
        std::string read;
    } cases[] = {
        {"nas1.example", 1, "nas1"},
        {"nas1", 1, "nas1"},
        {".example", 0, ""},
        {std::string(64, 'h'), 1, std::string(63, 'h')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(sethostname(c.set.c_str(), c.set.size()), 0);
        char out[80];
        // The filler shows up in the comparison if the call leaves out its terminator. The last
        // byte is set to zero so that reading the buffer as a string still ends inside it.
        memset(out, 'Z', sizeof out);
        out[sizeof out - 1] = '\0';
        EXPECT_EQ(KESTLnxGetHostname(out), c.result);
        EXPECT_EQ(out, c.read);
    }
    EXPECT_EQ(KESTLnxGetHostname(nullptr), -1);
}

const std::string kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-";

// A folder that cannot be opened counts as not empty, so a caller has to create it first. The null
// check in the loop condition keeps readdir from being called in that case.
bool IsEmptyFolder(const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    bool empty = dir != nullptr;
    while (dirent *entry = dir ? readdir(dir) : nullptr) {
        empty = empty && (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0);
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return empty;
}

// The value has to be dhcp in lower case, with or without quotes; DHCP counts as something else
// and stays in the file as it is. The query also writes: a file without the key gets
// BOOTPROTO=static added at its end, and a missing file is created with that line alone.
TEST(Dhcp, IsTheInterfaceFilesBootProtocol)
{
    const struct {
        const char *file;  // null: none
        int dhcp;
        const char *after;
    } cases[] = {
        {"DEVICE=eth0\nBOOTPROTO=dhcp\n", 1, "DEVICE=eth0\nBOOTPROTO=dhcp\n"},
        {"BOOTPROTO=\"dhcp\"\n", 1, "BOOTPROTO=\"dhcp\"\n"},
        {"BOOTPROTO=static\n", 0, "BOOTPROTO=static\n"},
        {"BOOTPROTO=DHCP\n", 0, "BOOTPROTO=DHCP\n"},
        {"DEVICE=eth0\n", 0, "DEVICE=eth0\nBOOTPROTO=static\n"},
        {nullptr, 0, "BOOTPROTO=static\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // Each case starts without the file, so the one with a null text does not see what the
        // case before it left.
        unlink((kIfcfg + "eth0").c_str());
        if (c.file != nullptr) {
            WriteFile(kIfcfg + "eth0", c.file);
        }
        kest::sandbox::MakeDirs("/etc/sysconfig/network-scripts");
        EXPECT_EQ(BlKESTLnxIsDHCP("eth0"), c.dhcp);
        EXPECT_EQ(ReadFile(kIfcfg + "eth0"), c.after);
    }
    // Since the query creates a missing file, a name that climbed out of the folder could leave
    // one elsewhere. That is why /etc/x is looked for after the loop.
    for (const char *bad : {"", "..", "../../etc/x", "eth0/x"}) {
        EXPECT_EQ(BlKESTLnxIsDHCP(bad), 0) << bad;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_FALSE(kest::test::Exists("/etc/x"));
}

TEST(InterfaceAddress, IsReadFromTheFileItsBootProtocolNames)
{
    BondingFixture();
    WriteFile(kIfcfg + "bond0", "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=10.1.2.2\n");
    WriteFile(kIfcfg + "eth2", "DEVICE=eth2\nBOOTPROTO=dhcp\nIPADDR=10.9.9.9\n");
    WriteFile("/etc/dhcpc/dhcpcd-eth2.info", "IPADDR=10.1.3.2\nGATEWAY=10.1.3.1\n");
    WriteFile(kIfcfg + "eth0", "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=10.1.0.2\n");
    WriteFile(kIfcfg + "ppp0", "DEVICE=ppp0\n");
    const struct {
        const char *name;
        int result;
        const char *address;
    } cases[] = {
        {"bond0", 1, "10.1.2.2"},
        {"eth2", 1, "10.1.3.2"},
        {"eth0", 0, ""},  // a bonding slave carries no address
        {"ppp0", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KEST_NET_INTERFACE_INFO record;
        memset(&record, 0, sizeof record);
        snprintf(record.szName, sizeof record.szName, "%s", c.name);
        // The old text has to be gone afterwards, also when the result is 0 or -1.
        char out[20] = "stale";
        EXPECT_EQ(KESTILnxGetIP(&record, out, sizeof out), c.result);
        EXPECT_STREQ(out, c.address);
    }
    // A static interface without an address is an error, -1 with a log line, whereas an interface
    // that has none to give gets 0.
    WriteFile(kIfcfg + "bond0", "DEVICE=bond0\nBOOTPROTO=static\n");
    KEST_NET_INTERFACE_INFO bond0;
    memset(&bond0, 0, sizeof bond0);
    strcpy(bond0.szName, "bond0");
    char out[20] = "stale";
    EXPECT_EQ(KESTILnxGetIP(&bond0, out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "lnx_get_ip.cpp:%d Failed to QLIBCFileGetKeyValue(IPADDR) kesterr=[0x2000]"));
    EXPECT_EQ(KESTILnxGetIP(&bond0, out, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The kernel's number wins if it is above zero: "2" beats the model's 4, while "0" or no switch
// falls back to maxlanport. The model's value is taken even when it is 0. With no usable number
// from either, as for "abc" without the key, the answer is 1.
TEST(LanPorts, AreCountedByTheKernelOrTheModel)
{
    const struct {
        const char *kernel;      // null: no switch
        const char *maxlanport;  // null: no key
        int ports;
    } cases[] = {
        {"2", "4", 2},     {"0", "4", 4},       {nullptr, "4", 4},
        {nullptr, "0", 0}, {"abc", nullptr, 1}, {nullptr, nullptr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kernel ? c.kernel : "-") + " " +
                     (c.maxlanport ? c.maxlanport : "-"));
        unlink("/proc/sys/kernel/kest_internal_netif_num");
        if (c.kernel != nullptr) {
            kest::test::SetKernelSwitch("kest_internal_netif_num", c.kernel);
        }
        // The file is rewritten even when the case has no key, so that the key of an earlier case
        // does not linger.
        WriteFile("/etc.defaults/kestinfo.conf",
                  c.maxlanport ? std::string("maxlanport=\"") + c.maxlanport + "\"\n" : "");
        EXPECT_EQ(KESTNetInternalPortNumGet(), c.ports);
    }
}

// The model has to say yes, in upper or lower case, and the port's own options have to contain a
// g, alone or among other letters as in "ug". A setting for eth1 does nothing for eth0, and a g
// does not help on a model without the support key.
TEST(WakeOnLan, IsThePortsOptionOnAModelThatHasIt)
{
    const struct {
        const char *model;
        const char *settings;
        int enabled;
    } cases[] = {
        {"support_wol=\"yes\"\n", "eth0_wol_options=\"g\"\n", 1},
        {"support_wol=\"YES\"\n", "eth0_wol_options=\"ug\"\n", 1},
        {"support_wol=\"yes\"\n", "eth0_wol_options=\"d\"\n", 0},
        {"support_wol=\"yes\"\n", "eth1_wol_options=\"g\"\n", 0},
        {"support_wol=\"no\"\n", "eth0_wol_options=\"g\"\n", 0},
        {"", "eth0_wol_options=\"g\"\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.model) + c.settings);
        WriteFile("/etc.defaults/kestinfo.conf", c.model);
        WriteFile("/etc/kestinfo.conf", c.settings);
        EXPECT_EQ(KESTNetWOLIsEnabled("eth0"), c.enabled);
    }
    EXPECT_EQ(KESTNetWOLIsEnabled(nullptr), 0);
    // At 21 characters this is longer than the 15 that Linux allows in an interface name.
    EXPECT_EQ(KESTNetWOLIsEnabled("averyveryverylongname"), 0);
}

// Clearing the record first leaves unset fields at zero. The kind is a plain int so that a test
// can pass a number that names no kind, and the names are not checked here, so bad ones reach the
// call under test.
KEST_NET_BRIDGE_CONF Bridge(int kind, const char *device, const char *partner)
{
    KEST_NET_BRIDGE_CONF bridge;
    memset(&bridge, 0, sizeof bridge);
    bridge.kind = kind;
    snprintf(bridge.szDevice, sizeof bridge.szDevice, "%s", device);
    snprintf(bridge.szPartner, sizeof bridge.szPartner, "%s", partner);
    return bridge;
}

// A static address writes BOOTPROTO, IPADDR and NETMASK, while blStatic 0 writes dhcp and drops
// the other two. The strings pass through unchecked, which the refusal test needs.
KEST_NET_IF_ADDR_CONF Address(int blStatic, int onBoot, const char *ip, const char *mask)
{
    KEST_NET_IF_ADDR_CONF address;
    memset(&address, 0, sizeof address);
    address.blStatic = blStatic;
    address.blOnBoot = onBoot;
    snprintf(address.szIP, sizeof address.szIP, "%s", ip);
    snprintf(address.szMask, sizeof address.szMask, "%s", mask);
    return address;
}

TEST(InterfaceFile, BridgeKindsSetAndRemoveTheirKeys)
{
    // Recording has to start before the first change, or a call of cp would go unnoticed by the
    // check at the end.
    kest::test::RecordCallsOf("/bin/cp");
    const std::string file = kIfcfg + "gbr";
    const std::string before = "# guest bridge\nDEVICE=gbr\nMTU=1500\nBRIDGE=br9\n";
    WriteFile(file, before);
    // This kind sets PRIMARY, TYPE and LOCAL_LAN and takes out BRIDGE=br9, which belongs to a
    // member. The comment line and MTU are none of its keys and stay.
    KEST_NET_BRIDGE_CONF bridge = Bridge(KEST_NET_BRIDGE_LOCAL_LAN, "gbr", "gwlan");
    KEST_NET_IF_ADDR_CONF address = Address(1, 0, "192.168.5.1", "255.255.255.0");
    ASSERT_EQ(QLIBNetSetBridgeConfig(&address, &bridge), 0);
    // Keys the file has keep their place; new ones follow in the hash's order.
    const std::string asBridge =
        "# guest bridge\nDEVICE=gbr\nMTU=1500\n"
        "PRIMARY=gwlan\nTYPE=bridge\nLOCAL_LAN=yes\nIPADDR=192.168.5.1\n"
        "BOOTPROTO=static\nNETMASK=255.255.255.0\nONBOOT=no\n";
    EXPECT_EQ(ReadFile(file), asBridge);
    EXPECT_EQ(ReadFile(file + ".saved"), before);

    // Taking the bridge away removes its three keys. The null address means that the address keys
    // are left alone, not that they are removed.
    bridge = Bridge(KEST_NET_BRIDGE_NONE, "gbr", "");
    ASSERT_EQ(QLIBNetSetBridgeConfig(nullptr, &bridge), 0);
    EXPECT_EQ(ReadFile(file),
              "# guest bridge\nDEVICE=gbr\nMTU=1500\nIPADDR=192.168.5.1\n"
              "BOOTPROTO=static\nNETMASK=255.255.255.0\nONBOOT=no\n");
    // The copy holds the text from just before the latest change; the one from the first change
    // has been replaced.
    EXPECT_EQ(ReadFile(file + ".saved"), asBridge);
    EXPECT_EQ(kest::test::StandInCalls(), std::vector<std::string>{}) << "copied in place by cp";
}

// The change as a function without arguments, the form in which it is handed to RunStepCutAt; it
// is also called directly for the uncut run.
int SetGuestBridge()
{
    KEST_NET_BRIDGE_CONF bridge = Bridge(KEST_NET_BRIDGE_LOCAL_LAN, "gbr", "gwlan");
    return QLIBNetSetBridgeConfig(nullptr, &bridge);
}

TEST(InterfaceFile, TheSavedCopyIsReplacedWholeAndACutKeepsTheLastOne)
{
    const std::string file = kIfcfg + "gbr";
    const std::string saved = file + ".saved";
    const std::string current = "DEVICE=gbr\nMTU=1500\n";
    WriteFile(file, current);
    // The old copy lacks the MTU line, so its text tells whether it has been replaced.
    WriteFile(saved, "DEVICE=gbr\n");
    ASSERT_EQ(chmod(saved.c_str(), 0600), 0);
    // The step has to die by a signal. Had it run to its end, the checks on the two files would
    // say nothing about an interrupted change.
    EXPECT_TRUE(WIFSIGNALED(kest::test::RunStepCutAt(SetGuestBridge, 12)))
        << "the cut came before the copy was written";
    EXPECT_EQ(ReadFile(saved), "DEVICE=gbr\n");
    EXPECT_EQ(ReadFile(file), current);

    // The second hard link holds on to the old file. If the new copy is put in place under the
    // name, the link keeps the old text; if the old file were overwritten, both names would show
    // the new one.
    ASSERT_EQ(link(saved.c_str(), (saved + ".before").c_str()), 0);
    ASSERT_EQ(SetGuestBridge(), 0);
    EXPECT_EQ(ReadFile(saved), current);
    EXPECT_EQ(ReadFile(saved + ".before"), "DEVICE=gbr\n") << "written in place";
    struct stat st = {};
    ASSERT_EQ(stat(saved.c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits. A new file in the old one's
    // place has to be given 0600 explicitly.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "its mode stays";
}

TEST(InterfaceFile, AMemberNamesItsBridgeAndDhcpDropsTheAddress)
{
    const std::string file = kIfcfg + "eth1";
    WriteFile(file, "DEVICE=eth1\nTYPE=bridge\nPRIMARY=eth1\nIPADDR=10.0.0.5\nNETMASK=255.0.0.0\n");
    // A member's partner is written as BRIDGE, and the keys of a bridge itself, TYPE and PRIMARY,
    // go. The DHCP address takes IPADDR and NETMASK out as well, so just DEVICE is left of the old
    // lines.
    KEST_NET_BRIDGE_CONF bridge = Bridge(KEST_NET_BRIDGE_MEMBER, "eth1", "br0");
    KEST_NET_IF_ADDR_CONF address = Address(0, 1, "", "");
    ASSERT_EQ(QLIBNetSetBridgeConfig(&address, &bridge), 0);
    EXPECT_EQ(ReadFile(file), "DEVICE=eth1\nBRIDGE=br0\nBOOTPROTO=dhcp\nONBOOT=yes\n");
    // A new file: no copy is kept.
    bridge = Bridge(KEST_NET_BRIDGE, "br0", "eth1");
    ASSERT_EQ(QLIBNetSetBridgeConfig(nullptr, &bridge), 0);
    EXPECT_EQ(ReadFile(kIfcfg + "br0"), "DEVICE=br0\nPRIMARY=eth1\nTYPE=bridge\n");
    EXPECT_FALSE(kest::test::Exists(kIfcfg + "br0.saved"));
}

TEST(InterfaceFile, WhatCannotStandInItWritesNothing)
{
    // The folder has to exist beforehand, since IsEmptyFolder answers false for a missing one.
    kest::sandbox::MakeDirs("/etc/sysconfig/network-scripts");
    const struct {
        const char *what;
        KEST_NET_BRIDGE_CONF bridge;
        KEST_NET_IF_ADDR_CONF address;
    } cases[] = {
        {"climbing name", Bridge(1, "../../../etc/x", ""), Address(0, 1, "", "")},
        {"name with a slash", Bridge(1, "a/b", ""), Address(0, 1, "", "")},
        {"dot", Bridge(1, ".", ""), Address(0, 1, "", "")},
        {"dot dot", Bridge(1, "..", ""), Address(0, 1, "", "")},
        {"empty name", Bridge(1, "", ""), Address(0, 1, "", "")},
        {"partner with a newline", Bridge(2, "br0", "eth0\nX=1"), Address(0, 1, "", "")},
        {"no partner", Bridge(4, "eth0", ""), Address(0, 1, "", "")},
        {"address out of range", Bridge(1, "eth0", ""), Address(1, 1, "10.0.0.300", "255.0.0.0")},
        {"address with a line", Bridge(1, "eth0", ""), Address(1, 1, "10.0.0.1\nX=1", "255.0.0.0")},
        {"mask that is a word", Bridge(1, "eth0", ""), Address(1, 1, "10.0.0.1", "full")},
        {"unknown kind", Bridge(5, "eth0", ""), Address(0, 1, "", "")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the code makes sure that the value checked below was set by this call and not
        // left by the case before.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(QLIBNetSetBridgeConfig(&c.address, &c.bridge), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(QLIBNetSetBridgeConfig(nullptr, nullptr), -1);
    EXPECT_TRUE(IsEmptyFolder("/etc/sysconfig/network-scripts"));
    EXPECT_FALSE(kest::test::Exists("/etc/x"));
}

// A complete record that passes the checks, for a lease of one day. The second DNS server stays
// empty from the clearing, so the first written file names just one.
KEST_DHCP_SERVER_CONF Guest()
{
    KEST_DHCP_SERVER_CONF s;
    memset(&s, 0, sizeof s);
    s.leaseSeconds = 86400;
    strcpy(s.szRangeStart, "192.168.5.2");
    strcpy(s.szRangeEnd, "192.168.5.254");
    strcpy(s.szInterface, "gbr");
    strcpy(s.szDomainSearch, "guest.example");
    strcpy(s.szDNS1, "192.168.5.1");
    strcpy(s.szMask, "255.255.255.0");
    strcpy(s.szRouter, "192.168.5.1");
    strcpy(s.szTag, "gbr");
    return s;
}

// dnsmasq's own check of a configuration file.
bool DnsmasqAccepts(const std::string &conf)
{
    // With --test dnsmasq reads the file, reports on its syntax and exits without serving; status
    // 0 means it found no error.
    return kest::sandbox::RunProgram({"/usr/sbin/dnsmasq", "--test", "-C", conf}) == 0;
}

TEST(DhcpServerFiles, AreWhatDnsmasqReads)
{
    const std::string info = "/etc/dhcpd/dhcpd-gbr-gbr.info";
    const std::string conf = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
    KEST_DHCP_SERVER_CONF s = Guest();
    // Success is 1 and failure 0 here, unlike the bridge call, which answers 0 and -1.
    ASSERT_EQ(QLIBNetSetDHCPServerConfigFiles(&s, 1), 1);
    EXPECT_EQ(ReadFile(info), "enable=\"yes\"\n");
    EXPECT_EQ(ReadFile(conf),
              "interface=gbr\n"
              "dhcp-range=set:gbr,192.168.5.2,192.168.5.254,255.255.255.0,86400\n"
              "dhcp-option=tag:gbr,option:router,192.168.5.1\n"
              "dhcp-option=tag:gbr,option:domain-search,guest.example\n"
              "dhcp-option=tag:gbr,option:dns-server,192.168.5.1\n");
    EXPECT_TRUE(DnsmasqAccepts(conf));

    // Replaced whole: the file the server had open keeps its text.
    const std::string first = ReadFile(conf);
    // The extra hard link plays the part of a server's open file: it shows the old text just if
    // the new file took over the name instead of being written into the old one.
    ASSERT_EQ(link(conf.c_str(), "/etc/dhcpd/before.conf"), 0);
    // An empty search list drops its whole option line, and a second DNS server joins the first on
    // one line after a comma.
    s.szDomainSearch[0] = '\0';
    strcpy(s.szDNS2, "192.168.1.1");
    ASSERT_EQ(QLIBNetSetDHCPServerConfigFiles(&s, 1), 1);
    EXPECT_EQ(ReadFile("/etc/dhcpd/before.conf"), first);
    const std::string second =
        "interface=gbr\n"
        "dhcp-range=set:gbr,192.168.5.2,192.168.5.254,255.255.255.0,86400\n"
        "dhcp-option=tag:gbr,option:router,192.168.5.1\n"
        "dhcp-option=tag:gbr,option:dns-server,192.168.5.1,192.168.1.1\n";
    EXPECT_EQ(ReadFile(conf), second);
    EXPECT_TRUE(DnsmasqAccepts(conf));

    // Disabling rewrites only the info file.
    s = Guest();
    ASSERT_EQ(QLIBNetSetDHCPServerConfigFiles(&s, 0), 1);
    EXPECT_EQ(ReadFile(info), "enable=\"no\"\n");
    EXPECT_EQ(ReadFile(conf), second);
}

TEST(DhcpServerFiles, WhatCannotStandInThemWritesNothing)
{
    // Each case starts from the valid record and spoils one field, so the refusal can be put down
    // to that field. A comma or a newline matters because the values are joined into
    // comma-separated lines: the search list here would otherwise add a dhcp-script line of its
    // own.
    const struct {
        const char *what;
        void (*spoil)(KEST_DHCP_SERVER_CONF &);
    } cases[] = {
        {"climbing interface", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szInterface, ".."); }},
        {"interface with a slash", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szInterface, "a/b"); }},
        {"tag with a comma", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szTag, "a,b"); }},
        {"empty tag", [](KEST_DHCP_SERVER_CONF &s) { s.szTag[0] = '\0'; }},
        {"range start", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szRangeStart, "192.168.5"); }},
        {"range end", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szRangeEnd, "x"); }},
        {"mask", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szMask, "255.255.255.0\n"); }},
        {"router", [](KEST_DHCP_SERVER_CONF &s) { s.szRouter[0] = '\0'; }},
        {"first DNS server", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szDNS1, "dns"); }},
        {"second DNS server", [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szDNS2, "1.1.1.1,2"); }},
        {"search list with a line",
         [](KEST_DHCP_SERVER_CONF &s) { strcpy(s.szDomainSearch, "a.example\ndhcp-script=/x"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KEST_DHCP_SERVER_CONF s = Guest();
        c.spoil(s);
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(QLIBNetSetDHCPServerConfigFiles(&s, 1), 0);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(QLIBNetSetDHCPServerConfigFiles(nullptr, 1), 0);
    // The refusal comes before the folder is made, not just before the files are.
    EXPECT_FALSE(kest::test::Exists("/etc/dhcpd"));
}

}  // namespace
