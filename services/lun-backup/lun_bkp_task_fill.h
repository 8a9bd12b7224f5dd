#ifndef KEST_SERVICES_LUN_BKP_TASK_FILL_H
#define KEST_SERVICES_LUN_BKP_TASK_FILL_H

#include "kest_lunbkp.h"
#include "qlib_szhash.h"

namespace kest::services {

// A task's section, as its pairs, into the record: a key the section lacks
// leaves its field as it was, except the destination type (unknown then).
// Texts are cut to their fields, numbers read as decimal.
void LunBkpTaskFill(KEST_LUNBKP_TASK *pTask, const QLIBSZHASH *pairs);

}  // namespace kest::services

#endif
