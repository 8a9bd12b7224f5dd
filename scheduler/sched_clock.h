#ifndef KEST_SCHEDULER_SCHED_CLOCK_H
#define KEST_SCHEDULER_SCHED_CLOCK_H

// "Now" of the scheduler (today's date, next trigger times, the hardware
// clock's shift): time(2), or a test's own instant. And its pauses (before
// some hardware events): a real sleep, or a test's recorder.

#include <ctime>

namespace kest::scheduler {

extern time_t (*schedClock)(time_t *);
extern void (*schedPause)(unsigned long microseconds);

}  // namespace kest::scheduler

#endif
