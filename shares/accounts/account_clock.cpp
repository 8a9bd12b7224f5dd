/*
 * Starts the replaceable clock pointer at the system's own time function.
 */
#include "account_clock.h"

namespace kest::shares {

time_t (*accountClock)(time_t *) = time;

}  // namespace kest::shares
