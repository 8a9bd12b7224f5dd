#ifndef KEST_MIGRATION_STEP_MARKS_H
#define KEST_MIGRATION_STEP_MARKS_H

// A step whose result would change again when it ran a second time records
// in the system settings that it carried its value forward (key="yes"); a
// set mark means the step has nothing left to do.

namespace kest::migration {

bool MarkedDone(const char *markKey);
// 0, or -1 (error state of the write).
int MarkDone(const char *markKey);

}  // namespace kest::migration

#endif
