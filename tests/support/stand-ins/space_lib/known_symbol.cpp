// A library with one known symbol, for the optional-library look-ups.

extern "C" __attribute__((visibility("default"))) int KestSpaceLibKnown(void)
{
    return 4125;
}
