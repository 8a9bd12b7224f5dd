#ifndef KEST_SHARES_ACCOUNT_EUID_H
#define KEST_SHARES_ACCOUNT_EUID_H

// Raises the effective user to root for a scope (building needs the password
// files, making live needs root's files in /tmp) and returns to the caller's
// user after. Failures are logged; the work goes on as far as it can.

#include <sys/types.h>

namespace kest::shares {

class RootEuid {
public:
    RootEuid();
    ~RootEuid();
    RootEuid(const RootEuid &) = delete;
    RootEuid &operator=(const RootEuid &) = delete;

    // False when the raise failed.
    bool Ok() const { return saved_ == 0 || raised_; }

private:
    uid_t saved_;
    bool raised_ = false;
};

}  // namespace kest::shares

#endif
