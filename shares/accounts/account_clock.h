#ifndef KEST_SHARES_ACCOUNT_CLOCK_H
#define KEST_SHARES_ACCOUNT_CLOCK_H

// The clock of the account expiry and password-age tests: time(2), or a
// test's own, so that a day's end can be tried to the second.

#include <ctime>

namespace kest::shares {

extern time_t (*accountClock)(time_t *);

}  // namespace kest::shares

#endif
