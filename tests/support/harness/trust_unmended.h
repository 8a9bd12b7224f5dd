#ifndef KEST_TESTS_TRUST_UNMENDED_H
#define KEST_TESTS_TRUST_UNMENDED_H

// The sites the trust checker (trust_check.h) reports but does not fail yet.

#include <string>

namespace kest::test::trust {

// Whether `call` from `function` (its demangled name) is a site of kUnmended.
bool IsUnmended(const std::string &function, const char *call);

}  // namespace kest::test::trust

#endif
