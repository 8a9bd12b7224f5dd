#ifndef KEST_SHARES_EA_HIDDEN_NAMES_H
#define KEST_SHARES_EA_HIDDEN_NAMES_H

// The folder names listings and copies skip.
namespace kest::shares::ea {

inline const char *const kHiddenDirs[] = {"@eaDir", "@tmp"};

}  // namespace kest::shares::ea

#endif
