#ifndef KEST_TESTS_SCHED_SUPPORT_H
#define KEST_TESTS_SCHED_SUPPORT_H

// What the scheduler's tests share: zeroed task records, string hashes that
// free themselves, a clock stopped at a local instant of a time zone, and
// power-schedule entries that compare and print.

#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>

#include "core_clock.h"
#include "kestautopower.h"
#include "kestsched.h"
#include "qlib_szhash.h"

// Power-schedule entries compared and shown field by field.
inline bool operator==(const KEST_POWER_SCHED &a, const KEST_POWER_SCHED &b)
{
    return a.enabled == b.enabled && a.mask == b.mask && a.hour == b.hour && a.minute == b.minute;
}
inline std::ostream &operator<<(std::ostream &out, const KEST_POWER_SCHED &e)
{
    return out << "{" << int(e.enabled) << ", " << int(e.mask) << ", " << int(e.hour) << ", "
               << int(e.minute) << "}";
}

namespace kest::test {

struct FreeTask {
    void operator()(KEST_SCHED_TASK *task) const { free(task); }
};
using Task = std::unique_ptr<KEST_SCHED_TASK, FreeTask>;

// A zeroed record, as the backends allocate them.
inline Task NewTask()
{
    return Task(static_cast<KEST_SCHED_TASK *>(calloc(1, sizeof(KEST_SCHED_TASK))));
}

class Hash {
public:
    Hash() : hash_(QLIBCSzHashAlloc(1024)) {}
    ~Hash() { QLIBCSzHashFree(hash_); }
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    PQLIBSZHASH get() const { return hash_; }
    PQLIBSZHASH *addr() { return &hash_; }
    void Set(const std::string &key, const std::string &value)
    {
        QLIBCSzHashSetValue(&hash_, key.c_str(), value.c_str());
    }
    // The value of key, or "(absent)".
    std::string Get(const std::string &key) const
    {
        const char *value = QLIBCSzHashGetValue(hash_, key.c_str());
        return value != nullptr ? value : "(absent)";
    }

private:
    PQLIBSZHASH hash_;
};

// While it lives, the scheduler's "now" is one instant and TZ is the zone
// given; the real clock and UTC come back with its end.
class StoppedClock {
public:
    explicit StoppedClock(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
        kest::core::clockNow = Now;
    }
    ~StoppedClock()
    {
        kest::core::clockNow = time;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    StoppedClock(const StoppedClock &) = delete;
    StoppedClock &operator=(const StoppedClock &) = delete;

    // Stops the clock at this local wall time of the zone.
    void Set(int year, int month, int day, int hour, int minute)
    {
        struct tm tm = {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        instant() = mktime(&tm);
    }

private:
    static time_t &instant()
    {
        static time_t now = 0;
        return now;
    }
    static time_t Now(time_t *out)
    {
        if (out != nullptr) {
            *out = instant();
        }
        return instant();
    }
};

}  // namespace kest::test

#endif
