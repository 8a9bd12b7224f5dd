#ifndef KEST_UPDATER_UPDT_VOLUME_H
#define KEST_UPDATER_UPDT_VOLUME_H

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// The target volume of the run ("/volume1" unless the command line names
// another, cut to 31 characters). The boot partition's images are saved in
// its folder "kestb@ckup".
extern char gszVolume[32];

QLIB_END_DECLS

#endif
