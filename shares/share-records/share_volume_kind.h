#ifndef KEST_SHARES_SHARE_VOLUME_KIND_H
#define KEST_SHARES_SHARE_VOLUME_KIND_H

// The kinds of external volume a share's path may name.

namespace kest::shares::share {

// A whole USB volume: the path begins with "/volumeUSB" and is its volume's
// base path.
bool IsWholeUsbVolume(const char *path);
// Anywhere on an eSATA volume.
bool IsOnEsata(const char *path);
// Below a USB or an eSATA volume.
bool IsOnExternal(const char *path);

}  // namespace kest::shares::share

#endif
