// The power schedule on the simulated BIOS device and a real
// pseudo-terminal as the second serial port: the power-on table in the
// hardware clock's time, the EuP switch, and the hardware events.

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "power/power_sched.h"
#include "scheduler/sched_support.h"
#include "kestautopower.h"
#include "plat_bios_sim.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/devices/bios_power.h"
#include "support/devices/pty_port.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::biossim::Event;
using kest::test::BiosEvents;
using kest::test::PowerOnTable;
using kest::test::PowerOnTableWritten;
using kest::test::StoppedClock;
using kest::test::WriteFile;
using Row = std::array<uint8_t, 3>;  // minute, hour, mask
using Events = std::vector<Event>;

// Faults are injected on this node by its path, and removing it stands for a machine whose BIOS
// device is gone.
constexpr const char *kDevice = "/dev/kestbios";
// An event holds its number, its length and its text. Both schedule events travel without text, so
// a plain send of 0x5700 with length 0 arrives as kScheduleSet too.
const Event kScheduleSet = {KEST_HW_EVENT_POWER_ON_SET, 0, "", 0};
const Event kNoSchedule = {KEST_HW_EVENT_POWER_ON_NONE, 0, "", 0};

// Builds the caller's table from rows given minute first: {30, 7, 2} becomes 07:30 with mask 2.
// Nothing here checks the number of rows, so a test must not pass more than the table can hold.
KEST_POWER_ON_TABLE Table(const std::vector<Row> &rows)
{
    KEST_POWER_ON_TABLE table = {};
    for (const Row &row : rows) {
        table.rows[table.count++] = KEST_POWER_ON_ROW{row[0], row[1], row[2]};
    }
    // The table counts as enabled as soon as it has one row, which Written mirrors on the expected
    // side.
    table.enabled = table.count > 0 ? 1 : 0;
    return table;
}

// What the device should hold after a write: the row count, the enabled flag and the rows. An
// empty list gives a count of 0, which differs from the count of -1 expected where no table was
// written.
PowerOnTable Written(const std::vector<Row> &rows)
{
    return PowerOnTable{static_cast<int32_t>(rows.size()), rows.empty() ? 0 : 1, rows};
}

// Sets the answer in the defaults file and drops the remembered one. Without the second step an
// answer from earlier in the process would still hold, and the new setting would not be read.
void SupportUart(const char *answer)
{
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"supportuart2", answer}});
    kest::scheduler::Uart2SupportForget();
}

// Gives each test a fresh BIOS device and swaps the scheduler's pause for a recorder, so that
// pauses of up to 1.2 seconds are checked as numbers and not waited for.
class PowerHardware : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::BiosPowerCreate(0);
        // The record is static and outlives the fixture object, so pauses from an earlier test in
        // the same process have to be cleared.
        pauses().clear();
        // The real pause is saved before the recorder takes its place; the other way round,
        // TearDown would put the recorder back.
        realPause_ = kest::core::clockPause;
        kest::core::clockPause = Record;
    }
    void TearDown() override
    {
        kest::core::clockPause = realPause_;
        // The next test in this process must ask for the serial port setting anew.
        kest::scheduler::Uart2SupportForget();
    }

    // Held in a static function because Record is installed as a plain function pointer and has no
    // fixture object to reach.
    static std::vector<unsigned long> &pauses()
    {
        static std::vector<unsigned long> recorded;
        return recorded;
    }
    static void Record(uint64_t microseconds)
    {
        pauses().push_back(static_cast<unsigned long>(microseconds));
    }

private:
    void (*realPause_)(uint64_t) = nullptr;
};

// The hardware clock runs in UTC, so both the time and the day mask have to move. Bit 0 of the
// mask is Sunday and bit 6 Saturday; a time that crosses midnight turns the mask by one day, and
// 64 wraps round to 1.
TEST_F(PowerHardware, TheTableGoesToTheHardwareInItsClock)
{
    // POSIX zone strings count westward: CST-8 is eight hours ahead of UTC and EST5 five behind.
    // For IST-5:30, 05:10 less 5:30 is 23:40 the day before, so Monday (2) becomes Sunday (1). For
    // NST3:30, 22:45 plus 3:30 is 02:15 the day after, so Saturday (64) becomes Sunday (1).
    const struct {
        const char *zone;
        int month;  // of 2024, day 1 at noon
        Row local;
        Row hardware;
    } cases[] = {
        {"UTC", 7, {0, 12, 64}, {0, 12, 64}},
        {"CST-8", 7, {30, 7, 2}, {30, 23, 1}},     // Monday 07:30 is Sunday 23:30
        {"EST5", 7, {0, 22, 64}, {0, 3, 1}},       // Saturday 22:00 is Sunday 03:00
        {"EST5", 1, {59, 23, 1}, {59, 4, 2}},      // Sunday 23:59 is Monday 04:59
        {"EST5", 1, {0, 10, 127}, {0, 15, 127}},   // every day stays every day
        {"IST-5:30", 1, {10, 5, 2}, {40, 23, 1}},  // a minute shift that borrows an hour
        {"NST3:30", 1, {45, 22, 64}, {15, 2, 1}},  // and one that carries one
        {"CET-1CEST,M3.5.0,M10.5.0/3", 7, {0, 1, 2}, {0, 23, 1}},  // summer: UTC+2
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1, {0, 1, 2}, {0, 0, 2}},   // winter: UTC+1
        {"CET-1CEST,M3.5.0,M10.5.0/3", 7, {30, 5, 0x7E}, {30, 3, 0x7E}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " month " + std::to_string(c.month));
        // The zone has to be in place before Set, which turns the local date into an instant with
        // mktime. The month then decides whether summer time applies, as the two CET cases for
        // Monday 01:00 show.
        StoppedClock clock(c.zone);
        clock.Set(2024, c.month, 1, 12, 0);
        // A new device for each case, so that exactly one event is expected and no row of the case
        // before can pass for this one.
        kest::test::BiosPowerCreate(0);
        KEST_POWER_ON_TABLE table = Table({c.local});
        EXPECT_EQ(KESTAutoPowerOnHwSet(&table), 0);
        EXPECT_EQ(PowerOnTableWritten(), Written({c.hardware}));
        EXPECT_EQ(BiosEvents(), Events{kScheduleSet});
        // The shift to the hardware's time must be made on a copy: a caller that sends the same
        // table twice would otherwise have it shifted twice.
        EXPECT_EQ(table.rows[0].hour, c.local[1]) << "the caller's table stays";
    }
}

// Clearing the schedule is a real write: the empty table reaches the hardware once, with its
// enabled flag at 0, and the event says that there is no schedule. The zone has no row to shift.
TEST_F(PowerHardware, ATableWithoutRowsIsWrittenAsItIs)
{
    StoppedClock clock("CST-8");
    KEST_POWER_ON_TABLE table = Table({});
    EXPECT_EQ(KESTAutoPowerOnHwSet(&table), 0);
    EXPECT_EQ(PowerOnTableWritten(), Written({}));
    EXPECT_EQ(BiosEvents(), Events{kNoSchedule});
    EXPECT_EQ(kest::test::PowerOnTableWrites(), 1u);
}

TEST_F(PowerHardware, ATableTheHardwareRefusesSendsNoEvent)
{
    KEST_POWER_ON_TABLE table = Table({{0, 6, 127}});
    // The event follows a successful write only. A failed table write reports an I/O error and a
    // failed open reports its own code, and neither leaves an event behind.
    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"power-on-table", 1, EIO}}), 0);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTAutoPowerOnHwSet(&table), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_IO);
    EXPECT_TRUE(BiosEvents().empty());

    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"open", 2, EACCES}}), 0);
    EXPECT_EQ(KESTAutoPowerOnHwSet(&table), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);

    // Rows of no time of day, and more rows than the table has, reach no
    // hardware.
    KEST_POWER_ON_TABLE bad = Table({{0, 6, 1}, {0, 24, 1}});
    EXPECT_EQ(KESTAutoPowerOnHwSet(&bad), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    bad = Table({{60, 6, 1}});
    EXPECT_EQ(KESTAutoPowerOnHwSet(&bad), -1);
    bad = Table({});
    // The count is raised by hand, since filling in that many rows would run past the array. The
    // table's enabled flag is 0 here, so the count is checked even for a table that is switched
    // off.
    bad.count = KEST_POWER_SCHED_MAX + 1;
    EXPECT_EQ(KESTAutoPowerOnHwSet(&bad), -1);
    EXPECT_EQ(KESTAutoPowerOnHwSet(nullptr), -1);
    EXPECT_EQ(kest::test::PowerOnTableWrites(), 0u);
    EXPECT_TRUE(BiosEvents().empty());
}

// An entry in the file is one number: enabled in bit 24, the day mask from bit 16, the hour from
// bit 8 and the minute below. 16910110 is 0x0102071E: enabled, mask 2, 07:30. 8325120 is
// 0x007F0800: disabled, every day, 08:00. A missing file is an empty schedule and succeeds, while
// a file without the power-on section fails before anything is written or sent.
TEST_F(PowerHardware, TheScheduleSendsItsEnabledRowsInFileOrder)
{
    const struct {
        const char *what;
        std::string file;  // none: no file
        int result;
        PowerOnTable table;
        Events events;
    } cases[] = {
        {"no file", "", 0, Written({}), {kNoSchedule}},
        {"enabled rows only, a time of no day passed over",
         "[Power On schedule]\n16910110\n" + std::to_string(0 << 24 | 4 << 16 | 8 << 8) + "\n" +
             std::to_string(1 << 24 | 127 << 16 | 6 << 8 | 5) + "\n" +
             std::to_string(1 << 24 | 1 << 16 | 40 << 8) + "\n[Power Off schedule]\n21042959\n",
         0,
         Written({{30, 7, 2}, {5, 6, 127}}),
         {kScheduleSet}},
        {"only disabled rows",
         "[Power On schedule]\n8325120\n[Power Off schedule]\n",
         0,
         Written({}),
         {kNoSchedule}},
        {"no power-on section",
         "[Power Off schedule]\n21042959\n",
         -1,
         PowerOnTable{-1, 0, {}},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::BiosPowerCreate(0);
        // The file of the case before has to go, or the case without a file would read it.
        unlink(KEST_POWER_SCHED_FILE);
        if (!c.file.empty()) {
            WriteFile(KEST_POWER_SCHED_FILE, c.file);
        }
        EXPECT_EQ(KESTAutoPowerOnSet(), c.result);
        EXPECT_EQ(PowerOnTableWritten(), c.table);
        EXPECT_EQ(BiosEvents(), c.events);
    }
    // Entries are counted from 0 and disabled ones count too, so the fourth line of the section,
    // with hour 40, is entry 3. It is logged and left out, and the rows around it are still sent.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "auto_power_on_set.cpp:%d Power-on entry 3 has no time of day: 40:0, passed over."));

    // The EuP switch is set before the table is written, so a refused table fails the call but
    // leaves the switch already changed.
    kest::test::BiosPowerCreate(0);
    unlink(KEST_POWER_SCHED_FILE);
    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"power-on-table", 1, EIO}}), 0);
    EXPECT_EQ(KESTAutoPowerOnSet(), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "auto_power_on_set.cpp:%d set auto poweron fail"));
    EXPECT_EQ(kest::test::EupSwitch(), 1) << "the switch was set first";
}

// State 2 leaves the switch alone. Otherwise wake-on-LAN on a counted port turns it off. Without
// that, state 0 turns it on, and state 1 turns it on only if no enabled power-on time exists. The
// count bounds the ports: with 2 ports, eth0 and eth1 are looked at and eth2 is not.
TEST_F(PowerHardware, TheEuPSwitchFollowsWakeOnLanAndTheSchedule)
{
    // The first file holds an enabled entry, Monday 07:30; the second a disabled one, every day at
    // 08:00, which must weigh no more than having no entry.
    const std::string enabledOn = "[Power On schedule]\n16910110\n[Power Off schedule]\n";
    const std::string disabledOn = "[Power On schedule]\n8325120\n[Power Off schedule]\n";
    const struct {
        const char *what;
        int32_t state;
        const char *ports;    // the kernel's count
        const char *wolPort;  // the port whose wake-on-LAN is on, or none
        std::string file;
        int result;
        int superio;  // after, from 0x21 (off) or 0x33 (on)
    } cases[] = {
        {"state 2 leaves it", 2, "2", "eth0", enabledOn, 0, 0x21},
        {"state 0: on", 0, "2", nullptr, enabledOn, 0, 0x33},
        {"wake-on-LAN on the second of two ports: off", 0, "2", "eth1", "", 0, 0x21},
        {"a port beyond the count does not count", 0, "2", "eth2", "", 0, 0x33},
        {"state 1, an enabled power-on time: off", 1, "1", nullptr, enabledOn, 0, 0x21},
        {"state 1, only a disabled one: on", 1, "1", nullptr, disabledOn, 0, 0x33},
        {"state 1, no schedule: on", 1, "1", nullptr, "", 0, 0x33},
        {"state 1, wake-on-LAN wins over no schedule", 1, "1", "eth0", "", 0, 0x21},
        {"state 1, a schedule without its section", 1, "1", nullptr, "[Power Off schedule]\n", -1,
         0x21},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs from both switch positions, so that a byte which merely stayed as it was
        // cannot pass for one that was set.
        for (uint8_t before : {0x21, 0x33}) {
            kest::test::BiosPowerCreate(c.state, before);
            kest::test::SetKernelSwitch("kest_internal_netif_num", c.ports);
            kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"support_wol", "yes"}});
            // Written empty first, so that a port switched on by an earlier case does not count in
            // this one.
            kest::test::WriteSettings("/etc/kestinfo.conf", {});
            if (c.wolPort != nullptr) {
                kest::test::WriteSettings(
                    "/etc/kestinfo.conf",
                    {{std::string(c.wolPort) + "_wol_options", "g"}, {"eth9_wol_options", "d"}});
            }
            unlink(KEST_POWER_SCHED_FILE);
            if (!c.file.empty()) {
                WriteFile(KEST_POWER_SCHED_FILE, c.file);
            }
            EXPECT_EQ(KESTModifyEupStatus(), c.result);
            // In state 2 and after a failure the byte must be the one the run began with, so the
            // superio column is not used for those cases.
            int expected = c.state == 2 || c.result != 0 ? before : c.superio;
            EXPECT_EQ(kest::test::SuperioByte(), expected) << "from " << int(before);
        }
    }
}

// With the kernel's count and the maxlanport setting both at 0 the call fails and the byte keeps
// its value.
TEST_F(PowerHardware, TheEuPSwitchNeedsALanPortAndTheDevice)
{
    kest::test::BiosPowerCreate(0, 0x21);
    kest::test::SetKernelSwitch("kest_internal_netif_num", "0");
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"maxlanport", "0"}});
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTModifyEupStatus(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
    EXPECT_EQ(kest::test::SuperioByte(), 0x21);

    // A state the hardware does not tell is no state it knows: the schedule
    // decides.
    kest::test::SetKernelSwitch("kest_internal_netif_num", "1");
    // A failed read of the state is logged but does not fail the call. No power-on time is written
    // in this test, so the switch ends on.
    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"eup-state", 2, EIO}}), 0);
    EXPECT_EQ(KESTModifyEupStatus(), 0);
    EXPECT_EQ(kest::test::EupSwitch(), 1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "eup_status_modify.cpp:%d Get EuP state failed. [0x6C00 power_bios_device.cpp:%d]"));

    unlink(kDevice);
    EXPECT_EQ(KESTModifyEupStatus(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
}

// The switch is the two bits 0x12, and the other six must survive: 0xED becomes 0xFF when set, and
// 0xFF goes back to 0xED. From 0x02, where just one of the two is set, switching off still clears
// to 0x00.
TEST_F(PowerHardware, TheEuPBitsAreSetAndClearedAlone)
{
    const struct {
        uint8_t before;
        int on;
        uint8_t after;
    } cases[] = {
        {0x00, 1, 0x12}, {0xED, 1, 0xFF}, {0xFF, 0, 0xED}, {0x12, 0, 0x00}, {0x02, 0, 0x00}};
    for (const auto &c : cases) {
        kest::test::BiosPowerCreate(0, c.before);
        EXPECT_EQ(KESTSuperioEupControl(c.on), 0);
        EXPECT_EQ(kest::test::SuperioByte(), c.after) << int(c.before) << " " << c.on;
    }
    // Each step of the read and write back can fail on its own, and the byte must then still be
    // 0x21 and not the 0x33 a finished call would leave. The messages are matched in the spelling
    // they are logged with.
    const struct {
        const char *op;
        const char *message;
    } failures[] = {
        {"open", "superio_eup_control.cpp:%d open kestbios faild."},
        {"superio-read", "superio_eup_control.cpp:%d superio read faild."},
        {"superio-write", "superio_eup_control.cpp:%d superio write faild."},
    };
    for (const auto &f : failures) {
        kest::test::BiosPowerCreate(0, 0x21);
        ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{f.op, 1, EIO}}), 0);
        EXPECT_EQ(KESTSuperioEupControl(1), -1) << f.op;
        EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, f.message)) << f.op;
        EXPECT_EQ(kest::test::SuperioByte(), 0x21);
    }
}

// Each event number maps to a short command on the port, and different events may share one, as
// 0x0801 and 0x1000 do. The number 0x1234 yields a single zero byte, written as std::string(1,
// '\0') because a literal would end at that byte and compare as empty. Pauses are in microseconds,
// so 0x5301 waits 1.2 seconds and 0x5302 0.6.
TEST_F(PowerHardware, TheSecondSerialPortGetsEachEventsCommand)
{
    SupportUart("yes");
    kest::test::PtyPort port;
    const struct {
        int event;
        std::string bytes;
        std::vector<unsigned long> pauses;
    } cases[] = {
        {0x5700, "s", {}},        {0x5701, "r", {}},       {0x5205, "LA1", {}},
        {0x5101, "\x40", {}},     {0x0801, "8", {}},       {0x1000, "8", {}},
        {0x0900, ";", {}},        {0x1100, ";", {}},       {0x1234, std::string(1, '\0'), {}},
        {0x5301, "3", {1200000}}, {0x5302, "2", {600000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        // Pauses add up in the shared record, so each case starts from an empty one.
        pauses().clear();
        EXPECT_EQ(KESTUartEventSend(c.event, 0, nullptr), 0);
        EXPECT_EQ(port.Take(), c.bytes);
        EXPECT_EQ(pauses(), c.pauses);
    }
    // A negative length sends nothing; a length without its text is refused.
    EXPECT_EQ(KESTUartEventSend(0x5700, -1, "text"), 0);
    EXPECT_EQ(KESTUartEventSend(0x5700, 4, nullptr), -1);
    EXPECT_EQ(port.Take(), "");
    EXPECT_TRUE(BiosEvents().empty()) << "the BIOS device hears nothing of it";
}

// The port is put into a state far from the wanted one, and one send must bring it to 9600 8N1.
// HUPCL is not part of that setting, so its survival shows that the control flags are changed in
// place and not replaced as a whole.
TEST_F(PowerHardware, ThePortIsSetTo9600EightNoneOne)
{
    SupportUart("yes");
    kest::test::PtyPort port;
    // Whatever the port was left at.
    struct termios before = port.Settings();
    cfsetispeed(&before, B38400);
    cfsetospeed(&before, B38400);
    before.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    before.c_lflag = ICANON | ECHO | ISIG;
    before.c_iflag = ICRNL | IXON;
    before.c_oflag = OPOST;
    port.SetSettings(before);

    EXPECT_EQ(KESTUartEventSend(0x5700, 0, nullptr), 0);
    EXPECT_EQ(port.Take(), "s");
    struct termios after = port.Settings();
    EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(after.c_cflag & CREAD, 0u);
    EXPECT_NE(after.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(after.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(after.c_cflag & HUPCL, 0u) << "other control flags stay";
    // With no local flags left the terminal neither echoes, gathers lines nor turns bytes into
    // signals.
    EXPECT_EQ(after.c_lflag, 0u);
    // The input and output flags are left as they were found, ICRNL, IXON and OPOST included.
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// No PtyPort is made here, so the first send finds no device node and fails at the open.
TEST_F(PowerHardware, NothingIsSentToAPortThatCannotBeSet)
{
    SupportUart("yes");
    EXPECT_EQ(KESTUartEventSend(0x5700, 0, nullptr), -1);
    EXPECT_TRUE(
        kest::test::SyslogHas(LOG_ERR, "open uart2 error, error=(2)No such file or directory"));

    // A file in the port's place is no terminal: its settings cannot be
    // made, and nothing is written.
    WriteFile("/dev/ttyS1", "");
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTUartEventSend(0x5700, 0, nullptr), -1);
    EXPECT_EQ(kest::test::ReadFile("/dev/ttyS1"), "");
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "uart2_port_setup.cpp:%d Set uart2 to 9600 8N1 failed: Inappropriate ioctl for device"));
    // A descriptor that cannot be valid is refused as a bad parameter, a different error from a
    // terminal call that fails.
    EXPECT_EQ(uart2_port_setup(-1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The length is passed on as given, while the text is cut at the length, at its own end or at 127
// characters, whichever comes first: 3 of "hello" gives "hel", 8 of "hi" gives "hi", and 200
// arrives with 127. A negative length succeeds without an event; a positive one without text
// fails.
TEST_F(PowerHardware, WithoutTheSecondPortEventsGoThroughTheBiosDevice)
{
    const std::string longText(200, 'x');
    const struct {
        int event;
        int length;
        const char *text;
        int result;
        Events events;
    } cases[] = {
        {0x5700, 0, nullptr, 0, {kScheduleSet}},
        {0x5400, 3, "hello", 0, {{0x5400, 3, "hel", 0}}},
        {0x5400, 8, "hi", 0, {{0x5400, 8, "hi", 0}}},
        {0x5400, 0, "hello", 0, {{0x5400, 0, "", 0}}},
        {0x5400, 200, longText.c_str(), 0, {{0x5400, 200, std::string(127, 'x'), 0}}},
        {0x5400, -1, "hello", 0, {}},
        {0x5400, 1, nullptr, -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        kest::test::BiosPowerCreate(0);
        EXPECT_EQ(KESTUartEventSend(c.event, c.length, c.text), c.result);
        EXPECT_EQ(BiosEvents(), c.events);
    }
    // A device that refuses the event and a device that is missing both fail the call.
    kest::test::BiosPowerCreate(0);
    ASSERT_EQ(kest::biossim::SetFaults(kDevice, {{"event", 1, EIO}}), 0);
    EXPECT_EQ(KESTUartEventSend(0x5700, 0, nullptr), -1);
    unlink(kDevice);
    EXPECT_EQ(KESTUartEventSend(0x5700, 0, nullptr), -1);
}

// Only the exact text "yes" counts: capitals, a trailing space and a missing key all mean no.
TEST_F(PowerHardware, TheUartSwitchIsAskedOncePerProcess)
{
    const struct {
        const char *value;  // none: no key
        int supported;
    } cases[] = {{"yes", 1}, {"YES", 0}, {"no", 0}, {"yes ", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(none)");
        if (c.value != nullptr) {
            SupportUart(c.value);
        } else {
            kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {});
            kest::scheduler::Uart2SupportForget();
        }
        EXPECT_EQ(uart2_is_supported(), c.supported);
        // The setting is turned to the opposite without forgetting the answer, so a second look at
        // the file would be noticed.
        kest::test::WriteSettings("/etc.defaults/kestinfo.conf",
                                  {{"supportuart2", c.supported ? "no" : "yes"}});
        EXPECT_EQ(uart2_is_supported(), c.supported) << "remembered";
    }
}

}  // namespace
