#ifndef KEST_TESTS_STANDIN_CALLS_H
#define KEST_TESTS_STANDIN_CALLS_H

// The stand-in calls one piece of a test makes.

#include <string>
#include <vector>

#include "support/appliance/appliance.h"

namespace kest::test {

// The command lines the stand-ins recorded while `call` ran, oldest first,
// without those of ps, which nearly everything asks. A program called
// without arguments is recorded with a blank after its path.
template <typename Call>
std::vector<std::string> StandInCallsDuring(Call call)
{
    size_t before = StandInCalls().size();
    call();
    std::vector<std::string> calls = StandInCalls();
    std::vector<std::string> programs;
    for (size_t i = before; i < calls.size(); ++i) {
        if (calls[i].rfind("/bin/ps ", 0) != 0) {
            programs.push_back(calls[i]);
        }
    }
    return programs;
}

}  // namespace kest::test

#endif
