#ifndef KEST_TESTS_STANDIN_SHARE_TOOLS_H
#define KEST_TESTS_STANDIN_SHARE_TOOLS_H

// The tools a share change runs, as one stand-in program (kest-share-tools),
// which acts as the name it is started by: the eCryptfs mount helper (it
// records the passphrase read from its descriptor and bind-mounts the lower
// folder), the passphrase wrap tools (a toy wrapping keyed by the wrapping
// password), umount (the real one, kept at kRealUmount), keyctl, the
// share-to-share tools and the two notifiers. Each records its command line
// as every stand-in does.

#include <string>

namespace kest::test {

// Files whose presence makes a stand-in fail.
inline const std::string kMountFails = "/.sandbox/knob.mount-fails";
inline const std::string kUmountFails = "/.sandbox/knob.umount-fails";
inline const std::string kS2SFails = "/.sandbox/knob.s2s-fails";
// The rewrap tool rewraps the key file it is given, then fails.
inline const std::string kRewrapFails = "/.sandbox/knob.rewrap-fails";
// What the mount helper read from its passphrase descriptor, one per mount.
inline const std::string kPassphrases = "/.sandbox/ecryptfs.passphrases";
inline const std::string kRealUmount = "/.sandbox/real-umount";

// Keeps the real umount at kRealUmount: before any stand-in takes its place
// (the storage stand-ins do too).
void KeepRealUmount();
// Installs them all.
void InstallShareToolStandIns();

}  // namespace kest::test

#endif
