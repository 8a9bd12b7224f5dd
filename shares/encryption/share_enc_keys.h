#ifndef KEST_SHARES_SHARE_ENC_KEYS_H
#define KEST_SHARES_SHARE_ENC_KEYS_H

// An encrypted share's key file and the passwords it is wrapped under.

#include <cstddef>
#include <memory>
#include <string>

#include "kest_share_enc.h"
#include "path_name.h"
#include "qlib_err.h"

namespace kest::shares::enc {

using Share = std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)>;

// The longest share name the key files are named by: with room for what a
// backup or a kept key adds to it ("@", "@" and the time in seconds), which
// also covers the export file's prefix and a moved mount point's "_XXXXXX".
constexpr size_t kKeyNameMax = kest::core::kPathComponentMax - 21;

// The check of a share name before any file is named by it: a share name is
// one component (QLIB_ERR_BAD_SHARE_NAME, an empty one QLIB_ERR_BAD_PARAMETER).
inline bool KeyNameChecked(const char *name, kest::core::CheckSite site)
{
    return kest::core::CheckPathComponent(name, kKeyNameMax, QLIB_ERR_BAD_SHARE_NAME, site);
}
// The same of a name in a fixed field (a context's), never read past it.
template <size_t N>
inline bool KeyFieldChecked(const char (&field)[N], kest::core::CheckSite site)
{
    return kest::core::CheckPathField(field, kKeyNameMax, QLIB_ERR_BAD_SHARE_NAME, site);
}

// The password the export file is wrapped under: the fixed setting itself.
const char *ExportPassword();

// The key file of a share: "<key dir>/<name>".
std::string KeyFileOf(const char *name);
// What a key being renamed is rewrapped as, beside its new name: no share's
// name holds the "~", no backup's name lacks the "@".
constexpr const char *kRewrapSuffix = "~rewrap";

// True when the key files of both shares stand and hold one passphrase,
// each under its own share's password: one is a renamed copy of the other.
bool KeysHoldOnePassphrase(const char *nameA, const char *nameB);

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

// True when a file of the key folder is a backup of the share's key file:
// the name before its "@" is the share's name, ignoring case.
bool IsKeyBackupOf(const char *fileName, const char *shareName);

}  // namespace kest::shares::enc

#endif
