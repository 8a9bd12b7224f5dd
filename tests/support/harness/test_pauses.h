#ifndef KEST_TESTS_TEST_PAUSES_H
#define KEST_TESTS_TEST_PAUSES_H

// Core's one pause (core_clock.h) taken out of real time for a test: while a
// TestPauses lives, a pause of this process (and of the children it forks)
// returns at once and moves the test's time on by its length. A test that
// waits out a lock held elsewhere so takes milliseconds and still sees how
// long the wait was; what it set for a moment of that time (At) is done once
// the pauses reach it. In the header alone: only the programs that link the
// core library have its pause.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core_clock.h"

namespace kest::test {

class TestPauses {
public:
    TestPauses()
    {
        State &state = Current();
        if (state.running) {
            throw std::logic_error("one TestPauses at a time");
        }
        state = State();
        state.saved = core::clockPause;
        state.running = true;
        core::clockPause = Pause;
    }

    ~TestPauses()
    {
        State &state = Current();
        core::clockPause = state.saved;
        state.moments.clear();
        state.running = false;
    }

    TestPauses(const TestPauses &) = delete;
    TestPauses &operator=(const TestPauses &) = delete;

    // The pauses since the clock was made, and their sum.
    unsigned Count() const { return Current().pauses; }
    uint64_t Microseconds() const { return Current().microseconds; }

    // Does `then` at the first pause that brings the sum to `microseconds`
    // or past it, before that pause returns.
    void At(uint64_t microseconds, std::function<void()> then)
    {
        Current().moments.push_back({microseconds, std::move(then)});
    }

private:
    struct Moment {
        uint64_t at;
        std::function<void()> then;
    };

    struct State {
        void (*saved)(uint64_t) = nullptr;
        bool running = false;
        unsigned pauses = 0;
        uint64_t microseconds = 0;
        std::vector<Moment> moments;
    };

    static State &Current()
    {
        static State state;
        return state;
    }

    static void Pause(uint64_t microseconds)
    {
        State &state = Current();
        ++state.pauses;
        state.microseconds += microseconds;
        // Taken out first: what a moment does may pause too.
        std::vector<Moment> due;
        for (auto moment = state.moments.begin(); moment != state.moments.end();) {
            if (moment->at <= state.microseconds) {
                due.push_back(std::move(*moment));
                moment = state.moments.erase(moment);
            } else {
                ++moment;
            }
        }
        for (Moment &moment : due) {
            moment.then();
        }
    }
};

}  // namespace kest::test

#endif
