/*
 * Returns the model's fan count, or -1 without model facts.
 */
#include "ebox_model_facts.h"

int KESTEBoxFanCountGet(KEST_EBOX_HANDLE *pHandle)
{
    const kest::disks::ebox::ModelFacts *facts = kest::disks::ebox::HandleModelFacts(pHandle);
    return facts == nullptr ? -1 : facts->fans;
}
