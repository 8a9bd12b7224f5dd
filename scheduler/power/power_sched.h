#ifndef KEST_SCHEDULER_POWER_SCHED_H
#define KEST_SCHEDULER_POWER_SCHED_H

// What the power-schedule functions share: the reader of a schedule file,
// the BIOS device held open for one call, and the answer of the UART switch.

#include <unistd.h>

#include "kest_bios.h"
#include "kestautopower.h"
#include "unique_fd.h"

namespace kest::scheduler {

// Reads up to max entries of a kind from a schedule file, as
// KESTAutoPowerConfGet does; *pNoSection tells a file that lacks the section
// from other failures.
int PowerSchedRead(const char *path, int kind, int max, KEST_POWER_SCHED *entries,
                   bool *pNoSection);

// The section name of a kind.
inline const char *PowerSchedSection(int kind)
{
    return kind == KEST_POWER_SCHED_ON ? KEST_POWER_SCHED_SECTION_ON : KEST_POWER_SCHED_SECTION_OFF;
}

// The BIOS device, open while the object lives; fd holds none when it could not
// be opened (QLIB_ERR_OPEN_FAILED set).
class BiosDevice {
public:
    BiosDevice();

    // One ioctl; a failure sets the error code from errno.
    int Ioctl(unsigned long request, void *argument) const;

    const base::UniqueFd fd;
};

// Makes uart2_is_supported read the settings again: for tests.
void Uart2SupportForget();

}  // namespace kest::scheduler

#endif
