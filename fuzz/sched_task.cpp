// A task's section as a task file holds it (edited by hand or left by an
// older version): its pairs converted into a task, whose next run is then
// worked out; the first line is also read as a date and as a time. A task
// that converts converts back to the same pairs.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core_clock.h"
#include "fuzz_support.h"
#include "kestsched.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace {

// A fixed "now", so that an input does the same on every run.
time_t FixedNow(time_t *out)
{
    const time_t now = 1700000000;
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

struct HashFree {
    void operator()(QLIBSZHASH *hash) const { QLIBCSzHashFree(hash); }
};
using Hash = std::unique_ptr<QLIBSZHASH, HashFree>;

// Every pair, in key order, as one text.
std::string Pairs(const QLIBSZHASH *hash)
{
    PQLIBSZLIST keys = QLIBCSzListAlloc(1024);
    KEST_FUZZ_CHECK(keys != nullptr && QLIBCSzHashEnumKey(hash, &keys) >= 0);
    std::vector<std::string> pairs;
    for (int i = 0; i < QLIBCSzListCount(keys); ++i) {
        const char *key = QLIBCSzListItem(keys, i);
        pairs.push_back(std::string(key) + "=" + QLIBCSzHashGetValue(hash, key) + "\n");
    }
    QLIBCSzListFree(keys);
    std::sort(pairs.begin(), pairs.end());
    std::string text;
    for (const auto &pair : pairs) {
        text += pair;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kest::core::clockNow = FixedNow;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string first = input.substr(0, input.find('\n'));
    KEST_SCHED_DATE date = {};
    KESTSchedDateParse(first.c_str(), &date);
    KESTSchedTimeParse(first.c_str(), &date);

    Hash section(QLIBCSzHashAlloc(1024));
    KEST_FUZZ_CHECK(section != nullptr);
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        std::string line =
            input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? input.size() : end + 1;
        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || line.find('\0') != std::string::npos) {
            continue;
        }
        QLIBSZHASH *hash = section.release();
        QLIBCSzHashSetValue(&hash, line.substr(0, equals).c_str(), line.c_str() + equals + 1);
        section.reset(hash);
    }

    auto task = std::make_unique<KEST_SCHED_TASK>();
    if (KESTSchedTaskConvertFromHash(task.get(), section.get()) != 0) {
        return 0;
    }
    KESTSchedTaskNextTriggerTimeUpdate(task.get());

    QLIBSZHASH *raw = QLIBCSzHashAlloc(1024);
    if (KESTSchedTaskConvertToHash(&raw, task.get()) != 0) {
        QLIBCSzHashFree(raw);
        return 0;
    }
    Hash written(raw);
    auto again = std::make_unique<KEST_SCHED_TASK>();
    KEST_FUZZ_CHECK(KESTSchedTaskConvertFromHash(again.get(), written.get()) == 0);
    raw = QLIBCSzHashAlloc(1024);
    KEST_FUZZ_CHECK(KESTSchedTaskConvertToHash(&raw, again.get()) == 0);
    Hash rewritten(raw);
    KEST_FUZZ_CHECK(Pairs(written.get()) == Pairs(rewritten.get()));
    return 0;
}
