#ifndef KEST_TEST_CAPABILITIES_H
#define KEST_TEST_CAPABILITIES_H

// Root without its override of file permissions, so that a test can show a
// file or folder that cannot be read. For the rest of the process: run it in
// a child, or at the end of a sandboxed test.

namespace kest::test {

// Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the effective set.
bool DropFileAccessOverride();

}  // namespace kest::test

#endif
