#ifndef KEST_TESTS_SANITIZERS_H
#define KEST_TESTS_SANITIZERS_H

// KEST_TEST_ASAN: defined when this build runs under AddressSanitizer, as
// either compiler tells it.
#if defined(__SANITIZE_ADDRESS__)
#define KEST_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_TEST_ASAN 1
#endif
#endif

#endif
