// The out-of-memory paths are tested with requests no allocator can meet.
// Under AddressSanitizer such a request must return null, as malloc does,
// instead of ending the test binary.
extern "C" __attribute__((used)) const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
