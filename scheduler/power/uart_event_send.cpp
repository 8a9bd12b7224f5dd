/*
 * Delivers a hardware event by one of two routes. Where the second UART is supported, the event is
 * translated into a short byte string and written to the port, after a pause if its table row asks
 * for one. Otherwise the event number, length and text go to the BIOS driver in one record. The
 * UART route makes no use of length and text.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "plat_bios.h"
#include "power_sched.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "core_clock.h"

static_assert(KEST_BIOS_EVENT_SEND == _IOWR('K', 0x01, KEST_HW_EVENT), "the driver's event call");

namespace {

struct Command {
    int event;
    const char *bytes;
    unsigned long pause;  // microseconds before the port is opened
};

// What the hardware controller understands of each event.
constexpr Command kCommands[] = {
    {0x4002, "4", 0},   {0x4003, "5", 0},       {0x5100, "B", 0},      {0x5101, "\x40", 0},
    {0x5102, "A", 0},   {0x5200, "8", 0},       {0x5201, ":", 0},      {0x5202, ";", 0},
    {0x5203, "7", 0},   {0x5204, "9", 0},       {0x5205, "LA1", 0},    {0x5206, "LA2", 0},
    {0x5207, "LA3", 0}, {0x5301, "3", 1200000}, {0x5302, "2", 600000}, {0x5400, "1", 0},
    {0x5500, "q", 0},   {0x5600, "p", 0},       {0x5700, "s", 0},      {0x5701, "r", 0},
    {0x5800, "u", 0},   {0x5801, "t", 0},
};

// The command bytes of an event and the pause before them.
std::string CommandOf(int event, unsigned long *pPause)
{
    *pPause = 0;
    // An exact match in the table wins over the ranges tested below it.
    for (const Command &command : kCommands) {
        if (command.event == event) {
            *pPause = command.pause;
            return command.bytes;
        }
    }
    // Only bits 8 to 15 count here: 0x1003 has 0x10 there and gives "8", as 0x1004 would.
    switch ((event >> 8) & 0xFF) {
    case 0x08:
    case 0x10:
        return "8";
    case 0x09:
    case 0x11:
        return ";";
    default:
        // The explicit count makes a string of one NUL byte; built from a literal it would be
        // empty, and the write of 0 bytes would count as failed.
        return std::string(1, '\0');
    }
}

void LogErrno(const char *what)
{
    // Read first, because the calls that follow may change errno.
    int error = errno;
    QLIBCLog(LOG_ERR, "%s, error=(%d)%s", what, error, strerror(error));
}

int SendOverUart(int event)
{
    unsigned long pause = 0;
    const std::string bytes = CommandOf(event, &pause);
    // The caller waits this out: event 0x5301 takes 1.2 seconds before the port is opened.
    if (pause > 0) {
        kest::core::clockPause(pause);
    }
    int fd = open(KEST_UART2_DEVICE, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        LogErrno("open uart2 error");
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int result = 0;
    if (uart2_port_setup(fd) != 0) {
        result = -1;  // nothing goes out at a wrong speed
    } else if (write(fd, bytes.data(), bytes.size()) <= 0) {
        LogErrno("write to uart2 error");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        result = -1;
    }
    close(fd);
    return result;
}

int SendThroughBios(int event, int length, const char *szText)
{
    KEST_HW_EVENT record = {};
    record.event = event;
    record.length = length;
    if (szText != nullptr && length > 0) {
        // The copy stops at the text's NUL, at length or at the field's size, whichever comes
        // first. The rest of the field stays zero, while record.length keeps the length the caller
        // gave.
        size_t most = length < KEST_HW_EVENT_TEXT_SIZE ? static_cast<size_t>(length)
                                                       : KEST_HW_EVENT_TEXT_SIZE;
        memcpy(record.szText, szText, strnlen(szText, most));
    }
    record.uart2 = 0;
    kest::scheduler::BiosDevice bios;
    if (!bios.fd.Valid()) {
        return -1;
    }
    return bios.Ioctl(KEST_BIOS_EVENT_SEND, &record);
}

}  // namespace

int KESTUartEventSend(int event, int length, const char *szText)
{
    QLIB_ARG_CHECK(0 == length || NULL != szText, length, -1);
    // A negative length with a text sends nothing and counts as success; without a text it has
    // already failed the check above.
    if (length < 0) {
        return 0;
    }
    return uart2_is_supported() ? SendOverUart(event) : SendThroughBios(event, length, szText);
}
