#ifndef KEST_UPDATER_UPDT_MESSAGE_H
#define KEST_UPDATER_UPDT_MESSAGE_H

// The sentence a failed check leaves for the user to act on: one key of a
// settings file, written with QLIBCFileSetKeyValue and UPDT_MESSAGE_FORMAT.
#define UPDT_MESSAGE_KEY "extramsg"
#define UPDT_MESSAGE_FORMAT "%s=\"%s\"\n"

#include "qlib_defs.h"
#include "shared_names.h"

QLIB_BEGIN_DECLS

// Sets the sentence; a failure to write it is not the run's failure.
void UPDTSetMessage(const char *szText);

QLIB_END_DECLS

#endif
