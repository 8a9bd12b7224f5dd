#ifndef KEST_MIGRATION_TASK_STORE_H
#define KEST_MIGRATION_TASK_STORE_H

#include "kestsched.h"

namespace kest::migration {

// Saves a new task. True when it is stored: saved, or a save that failed
// after the backend had stored it (crontab or crond) and whose id now loads
// back, so that a later walk does not make it a second time.
bool NewTaskStored(KEST_SCHED_TASK *pTask);

}  // namespace kest::migration

#endif
