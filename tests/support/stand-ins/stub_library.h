#ifndef KEST_TESTS_STUB_LIBRARY_H
#define KEST_TESTS_STUB_LIBRARY_H

// Installs a copy of a stub library built with the tests. A function the copy
// lacks is hidden by changing the first letter of its name in the copy's
// symbol tables: the loader no longer finds it, as in a library built
// without it.

#include <set>
#include <string>

namespace kest::test {

// Writes the copy as a new file, so that a copy already loaded does not
// change under the loader. Throws when a missing function is not in it.
void InstallStubLibrary(const std::string &built, const std::string &installed,
                        const std::set<std::string> &missing);

}  // namespace kest::test

#endif
