#ifndef KEST_CORE_QLIB_SCRAMBLE_H
#define KEST_CORE_QLIB_SCRAMBLE_H

#include <stddef.h>

#include "qlib_defs.h"

// The buffer scrambler: keeps passwords in settings files from reading as
// plain text. It is obfuscation, not protection: the same operation, with
// material the same on every installation, scrambles and unscrambles.

QLIB_BEGIN_DECLS

// Clears *outSize bytes of out and writes the length bytes of in, transformed;
// *outSize becomes length. -1 when an argument is null or *outSize < length.
int KESTBufCrypt(const void *in, size_t length, void *out, size_t *outSize);
int KESTBufEncrypt(const void *in, size_t length, void *out, size_t *outSize);
int KESTBufDecrypt(const void *in, size_t length, void *out, size_t *outSize);

// The text's bytes (not its NUL) transformed into out, which stays
// terminated: needs strlen(text) < size.
int KESTStrCrypt(const char *text, char *out, size_t size);

// The base64 text of the scrambled bytes of szPlain; size must be at least
// (strlen + 2) / 3 * 4 + 1. Returns szEncrypted, or null.
char *QLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, size_t size);

QLIB_END_DECLS

#endif
