// The one table of the sites the trust checker reports without failing the
// test: each is to be mended (trust_check.h says how) and its row removed.

#include "support/harness/trust_unmended.h"

#include <cstring>

namespace kest::test::trust {

namespace {

struct Unmended {
    const char *function;  // found in the caller's demangled name
    const char *call;      // the call as the checker names it
    const char *reason;    // "not yet mended: ..."
};

const Unmended kUnmended[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace

bool IsUnmended(const std::string &function, const char *call)
{
    for (const Unmended &site : kUnmended) {
        if (site.function != nullptr && strcmp(site.call, call) == 0 &&
            function.find(site.function) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::test::trust
