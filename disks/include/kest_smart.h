#ifndef KEST_DISKS_SMART_H
#define KEST_DISKS_SMART_H

// S.M.A.R.T. access: the attribute tables of a disk (for its temperature) and
// the firmware revision and serial number of its IDENTIFY data. Each driver
// carries ATA commands its own way, so every disk gets a command interface:
// the drive-command ioctl, the Marvell SoC SATA driver's vendor pass-through,
// ATA PASS-THROUGH over SG_IO, or none (SAS).

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

// The commands every interface takes (this system's own numbering).
#define KEST_SMART_CMD_ENABLE 0
#define KEST_SMART_CMD_READ_VALUES 1
#define KEST_SMART_CMD_READ_THRESHOLDS 2
#define KEST_SMART_CMD_READ_LOG 3          // the self-test log, address 6
#define KEST_SMART_CMD_CHECK_POWER_MODE 4  // data[0] receives the mode
#define KEST_SMART_CMD_IDLE 5              // Marvell only; data[0] holds the timer
#define KEST_SMART_CMD_STANDBY 6
#define KEST_SMART_CMD_IDENTIFY 7
#define KEST_SMART_CMD_IDENTIFY_PACKET 8
#define KEST_SMART_CMD_PROBE 9  // the interface's ioctl without a buffer

#define KEST_SMART_BLOCK_SIZE 512
#define KEST_SMART_ATTRIBUTES 30
#define KEST_SMART_ATTRIBUTES_OFFSET 2  // after the 2-byte revision
#define KEST_SMART_CHECKSUM_OFFSET 511

// One entry of the values table (all bytes, little-endian).
typedef struct {
    uint8_t id;  // 0: an empty entry
    uint8_t flags[2];
    uint8_t current;
    uint8_t worst;
    uint8_t raw[6];  // least significant first
    uint8_t reserved;
} KEST_SMART_ATTRIBUTE;

// IDENTIFY data: texts with the two bytes of each word swapped.
#define KEST_IDENTIFY_SERIAL_OFFSET 20
#define KEST_IDENTIFY_SERIAL_LENGTH 20
#define KEST_IDENTIFY_FIRMWARE_OFFSET 46
#define KEST_IDENTIFY_FIRMWARE_LENGTH 8
#define KEST_IDENTIFY_SIGNATURE_OFFSET 510  // 0xA5: the block carries a checksum
#define KEST_IDENTIFY_SIGNATURE 0xA5
#define KEST_IDENTIFY_TEXT_MAX 64

#ifdef __cplusplus
static_assert(sizeof(KEST_SMART_ATTRIBUTE) == 12, "a 12-byte entry");
static_assert(__builtin_offsetof(KEST_SMART_ATTRIBUTE, current) == 3 &&
                  __builtin_offsetof(KEST_SMART_ATTRIBUTE, raw) == 5 &&
                  __builtin_offsetof(KEST_SMART_ATTRIBUTE, reserved) == 11,
              "entry fields at their offsets");
static_assert(KEST_SMART_ATTRIBUTES_OFFSET + KEST_SMART_ATTRIBUTES * 12 <=
                  KEST_SMART_CHECKSUM_OFFSET,
              "the entries end before the checksum");
#endif

// A command interface: 0, or -1 (also for a number outside the table).
typedef int (*KEST_SMART_INTERFACE)(int fd, int command, unsigned char *data);

QLIB_BEGIN_DECLS

int ata_command_interface(int fd, int command, unsigned char *data);
int marvell_command_interface(int fd, int command, unsigned char *data);
int sat_command_interface(int fd, int command, unsigned char *data);
int sas_command_interface(int fd, int command, unsigned char *data);

// The interface of a disk, by its interface kind and driver.
KEST_SMART_INTERFACE KESTSmartctlInterfaceGet(const char *szDevicePath);
// Switches S.M.A.R.T. on through the disk's interface: 0 or -1.
int KESTSmartctlEnable(const char *szDevicePath, int fd);

// The values table (and, unless null, the thresholds table, which must carry
// a good checksum) of a disk: 0 or -1.
int SmartDataRead(const char *szDevicePath, unsigned char *pValues, unsigned char *pThresholds);
// Firmware revision (cbFirm at least 9) and serial number (cbSerial at least
// 21) from the disk's IDENTIFY data: 0 or -1.
int SmartFirmAndSerialRead(const char *szDevicePath, char *szFirm, size_t cbFirm, char *szSerial,
                           size_t cbSerial);

// The raw value of an entry (ids 190 and 194: its first byte; others the 48
// bits), also as decimal text in szBuf (at least 16 bytes); -1 for null.
int64_t KESTSmartctlAttribRawValueParse(char *szBuf, const KEST_SMART_ATTRIBUTE *pAttr);
// The raw value of attribute 190 or 194 of a values table, -1 when absent.
int KESTSmartctlAttrib190Get(const unsigned char *pValues);
int KESTSmartctlAttrib194Get(const unsigned char *pValues);
// An IDENTIFY text of `length` bytes (at most 64 are taken) with each word's
// bytes swapped back and the blanks at both ends removed, into szOut, which
// holds length + 1 bytes.
void KESTSmartctlIdentifyStringGet(char *szOut, const unsigned char *pField, int length);

QLIB_END_DECLS

#endif
