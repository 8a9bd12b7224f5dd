#ifndef KEST_TESTS_FAULT_SWEEP_H
#define KEST_TESTS_FAULT_SWEEP_H

// The faults the flash sweeps inject: one at an operation of the simulated
// flash or at a run of dd, on top of the faults a sweep starts from.

#include <set>
#include <string>
#include <vector>

#include "plat_flash_sim.h"
#include "support/stand-ins/standin_dd.h"

namespace kest::test {

struct Injection {
    std::vector<flashsim::Fault> flash;
    std::vector<DdFault> dd;
};

// The faults for one operation: a write fails, is cut short or corrupted
// (which its verification must catch); anything else fails.
inline std::vector<flashsim::Fault> FaultsAt(const flashsim::Operation &op)
{
    if (op.op == "write") {
        return {{"write", op.device, op.nth},
                {"short-write", op.device, op.nth},
                {"flip-write", op.device, op.nth}};
    }
    static const std::set<std::string> kFailing = {"open",  "read",     "getinfo", "unlock",
                                                   "erase", "geometry", "entry"};
    if (kFailing.count(op.op) != 0) {
        return {{op.op, op.device, op.nth, EIO}};
    }
    // The flash driver's buffer is refused, or not given back.
    if (op.op == "buffer-alloc" || op.op == "buffer-free") {
        return {{op.op, op.device, op.nth, ENOMEM}};
    }
    return {};
}

// One injection on top of `base` for every fault at the operations
// journal[from, to) (with firstOnly, at the first of each kind only) and at
// dd's runs firstDd to lastDd.
inline std::vector<Injection> Sweep(const Injection &base,
                                    const std::vector<flashsim::Operation> &journal, size_t from,
                                    size_t to, unsigned firstDd, unsigned lastDd,
                                    bool firstOnly = false)
{
    std::vector<Injection> injections;
    std::set<std::string> seen;
    for (size_t i = from; i < to; ++i) {
        if (firstOnly && !seen.insert(journal[i].op).second) {
            continue;
        }
        for (const flashsim::Fault &fault : FaultsAt(journal[i])) {
            Injection injection = base;
            injection.flash.push_back(fault);
            injections.push_back(injection);
        }
    }
    for (unsigned nth = firstDd; nth <= lastDd; ++nth) {
        for (DdFault::Kind kind : {DdFault::Fail, DdFault::Short}) {
            Injection injection = base;
            injection.dd.push_back({kind, nth});
            injections.push_back(injection);
        }
    }
    return injections;
}

inline std::string Describe(const Injection &injection)
{
    std::string text;
    for (const flashsim::Fault &fault : injection.flash) {
        text += fault.op + " " + fault.device + " #" + std::to_string(fault.nth) + "; ";
    }
    for (const DdFault &fault : injection.dd) {
        text += Describe(fault) + "; ";
    }
    return text;
}

// The same bytes and the same partitions.
inline bool SameFlash(const flashsim::Flash &a, const flashsim::Flash &b)
{
    if (a.image != b.image || a.partitions.size() != b.partitions.size()) {
        return false;
    }
    for (size_t i = 0; i < a.partitions.size(); ++i) {
        if (a.partitions[i].offset != b.partitions[i].offset ||
            a.partitions[i].size != b.partitions[i].size) {
            return false;
        }
    }
    return true;
}

// The boot loader's partition cannot move: nothing is written, and every
// planned partition is rolled back.
inline Injection FirstPartitionFails()
{
    return {{{"geometry", "/dev/mtd0", 1}}, {}};
}

}  // namespace kest::test

#endif
