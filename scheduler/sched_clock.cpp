#include "sched_clock.h"

namespace kest::scheduler {

time_t (*schedClock)(time_t *) = time;

}  // namespace kest::scheduler
