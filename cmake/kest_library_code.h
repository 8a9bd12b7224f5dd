#ifndef KEST_CMAKE_LIBRARY_CODE_H
#define KEST_CMAKE_LIBRARY_CODE_H

// Forced into every source of the libraries (kest_library) in the native
// test builds: their code is laid in a section of its own, so that the trust
// checker of the tests (tests/support/harness/trust_check.h) tells a call of
// the libraries under test from one of the tests' own set-up by its return
// address alone.
#if defined(__clang__)
#pragma clang section text = "kest_library_text"
#endif

#endif
