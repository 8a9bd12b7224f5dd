/*
 * Holds the target volume's path, /volume1 unless an upgrade run names another.
 */
#include "updt_volume.h"

char gszVolume[32] = "/volume1";
