/*
 * Mutes the buzzer with a pulse of its bit on top of the present outputs, all within one hold of
 * the semaphore.
 */
#include "ebox_3xxx.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxPsuBuzzerMute(KEST_EBOX_HANDLE *pHandle)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, 0, &early)) {
        return early;
    }
    if (!ebox::Wait(pHandle)) {
        QLIB_LOG(LOG_ERR, "%s:%d Wait fail");
        return 0;
    }
    unsigned int word = 0;
    int result = KESTEBox3xxxAllInputInfoGet(pHandle, &word);
    const unsigned int quiet = word & ~sii::kWordBuzzerMute;
    // After a failed read the word is 0, and a pulse built on it would clear the other outputs, so
    // it is skipped.
    result = result && ebox::MutePulse(pHandle, quiet, sii::kWordBuzzerMute);
    if (!ebox::Signal(pHandle)) {
        QLIB_LOG(LOG_ERR, "%s:%d Signal fail");
    }
    return result ? 1 : 0;
}
