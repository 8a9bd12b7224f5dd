/*
 * Holds the package directory's path, which the upgrade sets before its steps.
 */
#include "updt_workdir.h"

char gszWorkDir[256];
