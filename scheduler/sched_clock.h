#ifndef KEST_SCHEDULER_SCHED_CLOCK_H
#define KEST_SCHEDULER_SCHED_CLOCK_H

// "Now" of the scheduler (today's date, next trigger times): time(2), or a
// test's own instant.

#include <ctime>

namespace kest::scheduler {

extern time_t (*schedClock)(time_t *);

}  // namespace kest::scheduler

#endif
