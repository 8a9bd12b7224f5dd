#ifndef KEST_TESTS_TRUST_UNMENDED_H
#define KEST_TESTS_TRUST_UNMENDED_H

// The sites the trust checker (trust_check.h) lets pass though it finds
// them: those not mended yet (reported, failing nothing), and the few that
// stay (HACKING's trust-checker section says why each may).

#include <string>

namespace kest::test::trust {

enum class Standing {
    kFails,      // the test fails
    kUnmended,   // a site of kUnmended: reported only
    kException,  // a site of kExceptions: passes unreported
};

// What `call` from `function` (its demangled name) is.
Standing StandingOf(const std::string &function, const char *call);

}  // namespace kest::test::trust

#endif
