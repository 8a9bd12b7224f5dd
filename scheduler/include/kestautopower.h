#ifndef KEST_SCHEDULER_KESTAUTOPOWER_H
#define KEST_SCHEDULER_KESTAUTOPOWER_H

// The power schedule: the times the hardware switches itself on (kind 0)
// and the times the system shuts itself down (kind 1), at most 100 entries
// of each kind. The auto-power backend shows every entry as a task whose id
// encodes the entry's whole content.
//
// The entries live in /etc/power_sched.conf: a "[Power On schedule]" and a
// "[Power Off schedule]" section, one packed decimal integer a line (minute
// in bits 0-5, hour in 8-12, weekday mask in 16-22, enabled in bit 24). The
// enabled power-on entries also go to the hardware's own table, in the
// hardware clock's time; the power-off ones become crontab lines that run
// the power-off feasibility check. The EuP (deep power-off) switch of the
// super-I/O chip follows wake-on-LAN and the schedule, and the hardware
// controller learns of a change through an event, over the second serial
// port or through the BIOS device.

#include <stdint.h>
#include <stdio.h>

#include "qlib_defs.h"

#define KEST_POWER_SCHED_ON 0
#define KEST_POWER_SCHED_OFF 1
#define KEST_POWER_SCHED_MAX 100

#define KEST_POWER_SCHED_FILE "/etc/power_sched.conf"
#define KEST_POWER_SCHED_SECTION_ON "Power On schedule"
#define KEST_POWER_SCHED_SECTION_OFF "Power Off schedule"
#define KEST_POWEROFF_CHECK "/usr/kest/bin/kest_poweroff_feasible_check"
#define KEST_UART2_DEVICE "/dev/ttyS1"

// Fields of a packed entry (auto_power_field_get, auto_power_field_set).
#define KEST_POWER_FIELD_ENABLED 0
#define KEST_POWER_FIELD_MASK 1
#define KEST_POWER_FIELD_HOUR 2
#define KEST_POWER_FIELD_MINUTE 3

// The EuP bits of super-I/O register 0xFA of logical device 4: set = EuP on.
#define KEST_SUPERIO_EUP_DEVICE 4
#define KEST_SUPERIO_EUP_REGISTER 0xFA
#define KEST_SUPERIO_EUP_BITS 0x12

// The EuP state the hardware reports that leaves the switch alone.
#define KEST_EUP_STATE_FIXED 2

// Hardware events of a power-on schedule.
#define KEST_HW_EVENT_POWER_ON_SET 0x5700   // a schedule is set
#define KEST_HW_EVENT_POWER_ON_NONE 0x5701  // no schedule

#define KEST_HW_EVENT_TEXT_SIZE 127

typedef struct KEST_POWER_SCHED {
    uint8_t enabled;  // 0 or 1
    uint8_t mask;     // weekdays: bit 0 Sunday ... bit 6 Saturday; 127 every day
    uint8_t hour;     // 0-23
    uint8_t minute;   // 0-59
} KEST_POWER_SCHED;

// The hardware's table of power-on times, in the hardware clock's time.
typedef struct KEST_POWER_ON_ROW {
    uint8_t minute;
    uint8_t hour;
    uint8_t mask;
} KEST_POWER_ON_ROW;

typedef struct KEST_POWER_ON_TABLE {
    int32_t count;                                 // rows in use, from the first
    int32_t enabled;                               // 1 when there is a row
    KEST_POWER_ON_ROW rows[KEST_POWER_SCHED_MAX];  // unused rows zero
} KEST_POWER_ON_TABLE;

// One register of the super-I/O chip.
typedef struct KEST_SUPERIO_REG {
    uint8_t device;  // logical device
    uint8_t reg;
    uint8_t value;
} KEST_SUPERIO_REG;

// A hardware event sent through the BIOS device.
typedef struct KEST_HW_EVENT {
    int32_t event;
    int32_t length;
    char szText[KEST_HW_EVENT_TEXT_SIZE];  // at most min(length, 127) bytes of the text
    uint8_t uart2;                         // 0: the record is used only without the UART
} KEST_HW_EVENT;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(KEST_POWER_SCHED) == 4, "four bytes in their stored order");
static_assert(sizeof(KEST_POWER_ON_ROW) == 3 && sizeof(KEST_POWER_ON_TABLE) == 308 &&
                  offsetof(KEST_POWER_ON_TABLE, enabled) == 4 &&
                  offsetof(KEST_POWER_ON_TABLE, rows) == 8,
              "the driver's power-on table");
static_assert(sizeof(KEST_SUPERIO_REG) == 3, "the driver's register record");
static_assert(sizeof(KEST_HW_EVENT) == 136 && offsetof(KEST_HW_EVENT, length) == 4 &&
                  offsetof(KEST_HW_EVENT, szText) == 8 && offsetof(KEST_HW_EVENT, uart2) == 135,
              "the driver's event record");
#endif

QLIB_BEGIN_DECLS

// ---- The schedule file ----

// Reads up to max entries of a kind (0 power-on, any other power-off): their
// number, 0 when the file does not exist, or -1 (QLIB_ERR_OPEN_FAILED the file cannot be
// opened, QLIB_ERR_SECTION_EMPTY it lacks the kind's section, QLIB_ERR_READ_FAILED a read error).
int KESTAutoPowerConfGet(int kind, int max, KEST_POWER_SCHED *entries);
// Replaces the entries of a kind by the n given, keeping the other kind: the
// number of entries written (both kinds), or -1 with the file untouched
// (QLIB_ERR_BUFFER_TOO_SMALL more than 100 entries; the other kind unreadable but for a missing
// file or section).
int KESTAutoPowerConfSet(int kind, int n, const KEST_POWER_SCHED *entries);
// One byte field of a packed entry as the file holds it (other fields read
// 0); and storing one, cut to the field's width (other fields store
// nothing). The setter gives 0, or -1 (QLIB_ERR_BAD_PARAMETER) without a value.
int auto_power_field_get(int32_t value, int field);
int auto_power_field_set(int32_t *pValue, int field, uint8_t byte);
// Writes the header of a kind's section and its entries. 0 or -1.
int auto_power_section_write(FILE *stream, int kind, int n, const KEST_POWER_SCHED *entries);

// ---- The hardware ----

// Sets the EuP switch and writes the enabled power-on entries to the
// hardware. 0 or -1.
int KESTAutoPowerOnSet(void);
// Sets the EuP switch: left alone in state 2; off when a LAN port wakes on
// LAN; else on in state 0, and in any other state off when a power-on entry
// is enabled, on when none is. 0, or -1 (QLIB_ERR_OPERATION_FAILED no LAN port).
int KESTModifyEupStatus(void);
// Sets (on non-zero) or clears the EuP bits. 0 or -1.
int KESTSuperioEupControl(int on);
// Writes a power-on table of local times to the hardware, in its clock's
// time, and sends the event of a table with or without a row. 0 or -1.
int KESTAutoPowerOnHwSet(const KEST_POWER_ON_TABLE *pTable);
// Sends one hardware event: its command bytes over the second serial port
// on models that have it, else the event record through the BIOS device. A
// negative length sends nothing. 0, or -1 (through the BIOS device: the
// call's result).
int KESTUartEventSend(int event, int length, const char *szText);
// 9600 baud, 8 data bits, 1 stop bit, no parity, no flow control, raw
// input, at once. 0 or -1.
int uart2_port_setup(int fd);
// Whether the model has the second serial port ("supportuart2" exactly
// "yes"); asked once per process.
int uart2_is_supported(void);

QLIB_END_DECLS

#endif
