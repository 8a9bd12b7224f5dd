#ifndef KEST_SHARES_SHARE_ENC_WRAP_H
#define KEST_SHARES_SHARE_ENC_WRAP_H

// The wrap tools, which take every secret on their standard input and
// answer on their output, never on a command line.

#include <string>

namespace kest::shares::enc {

// Wraps the passphrase into the key file under the password. 0 or -1.
int Wrap(const char *keyPath, const char *passphrase, const char *password);
// The passphrase of a key file: 0, or -1 (QLIB_ERR_PASSPHRASE_MISMATCH no passphrase line: the
// tool refused the password). Nothing of the tool's output is logged.
int Unwrap(const char *keyPath, const char *password, std::string *passphrase);
// The passphrase in the unwrap tool's output: its second line, without the
// newline. False when there is no such line or it is empty.
bool PassphraseOfOutput(const char *output, std::string *passphrase);
// Re-wraps a key file from one password to another. 0 or -1.
int Rewrap(const char *keyPath, const char *oldPassword, const char *newPassword);

}  // namespace kest::shares::enc

#endif
