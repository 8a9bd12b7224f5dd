// The change counts of open handles, by handle.

#include "bdb_change_counts.h"

#include <mutex>
#include <unordered_map>

namespace kest::core {

namespace {

struct ChangeCounts {
    std::mutex lock;
    std::unordered_map<const QLIBBDB *, unsigned long> counts;
};

ChangeCounts &Counts()
{
    static ChangeCounts *counts = new ChangeCounts;  // still used by handles closed at exit
    return *counts;
}

}  // namespace

void BdbChangeCounted(const QLIBBDB *db)
{
    ChangeCounts &all = Counts();
    std::lock_guard<std::mutex> hold(all.lock);
    ++all.counts[db];
}

void BdbChangesForget(const QLIBBDB *db)
{
    ChangeCounts &all = Counts();
    std::lock_guard<std::mutex> hold(all.lock);
    all.counts.erase(db);
}

unsigned long BdbChangeCount(const QLIBBDB *db)
{
    ChangeCounts &all = Counts();
    std::lock_guard<std::mutex> hold(all.lock);
    auto found = all.counts.find(db);
    return found != all.counts.end() ? found->second : 0;
}

}  // namespace kest::core
