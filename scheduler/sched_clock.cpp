/*
 * Gives the scheduler its clock and its pause as replaceable function pointers, which start out as
 * time and a real sleep.
 */
#include "sched_clock.h"

#include <chrono>
#include <thread>

namespace kest::scheduler {

namespace {

void Sleep(unsigned long microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}  // namespace

time_t (*schedClock)(time_t *) = time;
void (*schedPause)(unsigned long microseconds) = Sleep;

}  // namespace kest::scheduler
