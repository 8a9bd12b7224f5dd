#ifndef KEST_SHARES_ACCOUNT_LOCK_H
#define KEST_SHARES_ACCOUNT_LOCK_H

// The account files' lock (lock_pw) held shared by lookups that read the live
// databases; writers of the account files take it exclusively.

namespace kest::shares {

class PasswdReadLock {
public:
    PasswdReadLock();
    // Releases it when still held; a failed release is only logged here.
    ~PasswdReadLock();
    PasswdReadLock(const PasswdReadLock &) = delete;
    PasswdReadLock &operator=(const PasswdReadLock &) = delete;

    // False with 0x0400 when the lock was not obtained.
    bool Held() const { return held_; }
    // Gives it back now: false with 0x0500 when that failed.
    bool Release();

private:
    bool held_;
};

}  // namespace kest::shares

#endif
