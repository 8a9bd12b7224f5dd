/*
 * Writes a GPIO word through the first chip; 0 when it cannot.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitWriteGpio(KEST_EBOX_HANDLE *pHandle, unsigned int word)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::WriteGpio, 0, word);
}
