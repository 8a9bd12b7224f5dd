#ifndef KEST_SHARES_INDEX_SWITCHES_H
#define KEST_SHARES_INDEX_SWITCHES_H

// Whether the model indexes files and media: its support switches.

namespace kest::shares::index {

// Read once per process from the model's defaults.
bool FileIndexSupported();
bool MediaIndexSupported();

}  // namespace kest::shares::index

#endif
