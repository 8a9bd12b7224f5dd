#ifndef KEST_UPDATER_UPDT_MESSAGE_H
#define KEST_UPDATER_UPDT_MESSAGE_H

// The sentence a failed check leaves for the user to act on: one key of a
// settings file, written with QLIBCFileSetKeyValue and UPDT_MESSAGE_FORMAT.
#define UPDT_MESSAGE_KEY "extramsg"
#define UPDT_MESSAGE_FORMAT "%s=\"%s\"\n"

// What the user is told when the boot partition stops an upgrade.
#define UPDT_MESSAGE_BOOT_BUSY \
    "The boot partition is in use and cannot be mounted. Please reboot the system and upgrade again."
#define UPDT_MESSAGE_BOOT_MOUNT \
    "The boot partition cannot be mounted. Please reboot the system and upgrade again."
#define UPDT_MESSAGE_BOOT_ROOM \
    "The boot partition has no room for the new images: nothing was installed."
#define UPDT_MESSAGE_BOOT_SAVE_ROOM                                                       \
    "Insufficient capacity for update. Please make sure the volume has room to save the " \
    "boot images, then upgrade again."

#include "qlib_defs.h"
#include "shared_names.h"

QLIB_BEGIN_DECLS

// Sets the sentence; a failure to write it is not the run's failure.
void UPDTSetMessage(const char *szText);

QLIB_END_DECLS

#endif
