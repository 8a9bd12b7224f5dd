#ifndef KEST_SERVICES_NSS_ORDER_H
#define KEST_SERVICES_NSS_ORDER_H

namespace kest::services {

// Puts `first` before `second` at the end of the passwd, shadow and group
// lines (enable 1), or removes `first` and leaves `second` out (enable 0):
// second removed, first added or removed, then second added when enabling,
// each step on the three lines in turn. 0, or -1 at the first failure.
int NssOrderSet(const char *first, const char *second, int enable);

}  // namespace kest::services

#endif
