#ifndef KEST_SHARES_SHARE_ENC_INTERNAL_H
#define KEST_SHARES_SHARE_ENC_INTERNAL_H

// What the encryption actions share: the key file's default path, the
// wrapping passwords, and the wrap tools, which take every secret on their
// standard input and answer on their output, never on a command line.

#include <memory>
#include <string>

#include "kest_share_enc.h"

namespace kest::shares::enc {

using Share = std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)>;

// The password the export file is wrapped under: the fixed setting itself.
const char *ExportPassword();

// The context's key file, made "<key dir>/<name>" when empty.
void DefaultKeyPath(KEST_SHARE_ENC_CTX *ctx);

// Both at once, with the share's wrapping password into the buffer (of
// KEST_SHARE_ENC_PASS_SIZE bytes). 0 or -1.
int KeyPathAndPassword(KEST_SHARE_ENC_CTX *ctx, char *password);

// The MD5-crypt of a text with a setting; empty on failure.
std::string Md5Crypt(const char *text, const char *setting);

// The share of the context: its record, or one read (ownRecord set). -1 when
// it cannot be read (logged with the message's format).
int RecordOf(KEST_SHARE_ENC_CTX *ctx, Share *read, KESTSHARE **record, const char *message);

// Wraps the passphrase into the key file under the password. 0 or -1.
int Wrap(const char *keyPath, const char *passphrase, const char *password);
// The passphrase of a key file: 0, or -1 (0xA800 no passphrase line: the
// tool refused the password). Nothing of the tool's output is logged.
int Unwrap(const char *keyPath, const char *password, std::string *passphrase);
// The passphrase in the unwrap tool's output: its second line, without the
// newline. False when there is no such line or it is empty.
bool PassphraseOfOutput(const char *output, std::string *passphrase);
// Re-wraps a key file from one password to another. 0 or -1.
int Rewrap(const char *keyPath, const char *oldPassword, const char *newPassword);

// True when a file of the key folder is a backup of the share's key file:
// the name before its "@" is the share's name, ignoring case.
bool IsKeyBackupOf(const char *fileName, const char *shareName);

// A folder the mount needs: made (0700, then 0777) when missing or not a
// folder. 0 or -1.
int FolderReady(const char *path);

// True when the folder exists and holds entries.
bool HasEntries(const char *path);

}  // namespace kest::shares::enc

#endif
