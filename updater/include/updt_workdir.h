#ifndef KEST_UPDATER_UPDT_WORKDIR_H
#define KEST_UPDATER_UPDT_WORKDIR_H

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// The work directory of the run: the package directory, absolute. The boot
// images are read from it and backed up into its folder "b@ckup".
extern char gszWorkDir[256];

QLIB_END_DECLS

#endif
