#ifndef KEST_FUZZ_FUZZ_SUPPORT_H
#define KEST_FUZZ_FUZZ_SUPPORT_H

// What the fuzz targets share. A target is a parser's LLVMFuzzerTestOneInput;
// a wrong result it can tell (a round trip that does not hold) aborts, which
// the fuzzer records as a crash with its input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define KEST_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : kest::fuzz::CheckFailed(__FILE__, __LINE__, #condition))

namespace kest::fuzz {

[[noreturn]] void CheckFailed(const char *file, int line, const char *condition);

// For targets whose parsers read or write the appliance's own paths: they
// run only inside the appliance sandbox (scripts/fuzz puts them there).
void RequireSandbox();

// A directory of this process's own under /tmp, made at the first call.
const std::string &ScratchDir();

// Replaces the file with exactly these bytes; aborts when it cannot.
void WriteFile(const std::string &path, const std::string &content);
std::string ReadFile(const std::string &path);

// The input cut at its NUL bytes: the first `count - 1` fields, then the
// rest (NULs included) as the last one; missing fields are empty.
std::vector<std::string> Fields(const uint8_t *data, size_t size, size_t count);

}  // namespace kest::fuzz

#endif
