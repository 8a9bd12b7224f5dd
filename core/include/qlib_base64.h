#ifndef KEST_CORE_QLIB_BASE64_H
#define KEST_CORE_QLIB_BASE64_H

#include <stddef.h>

#include "qlib_defs.h"

// Standard base64 ("A-Z", "a-z", "0-9", "+", "/", "=" padding) for texts that
// must survive settings files.

// Size of the buffer shared by the static encoders: it holds the whole,
// terminated encoding of at most 2301 input bytes.
#define KEST_BASE64_STATIC_SIZE 3072

QLIB_BEGIN_DECLS

// Clears size bytes of out and writes whole groups of four characters while
// a group and the terminator still fit; with stopAtNul set, stops before a
// group whose first byte is 0. 1, or 0 when data or out is null.
int KESTEncodingBase64Encode(const void *data, size_t length, char *out, size_t size,
                             int stopAtNul);

// The encoding in one process-wide buffer, overwritten by the next call;
// null when data is null.
char *KESTEncodingBase64EncodeStatic(const void *data, size_t length, int stopAtNul);
char *KESTEncodingBase64EncodeString(const char *text, size_t length);

// The alphabet character of the low six bits of value.
char KESTEncodingBase64EncodeChar(int value);
// 1 for an alphabet byte ("=" is not one), else 0.
int KESTEncodingBase64IsValidChar(unsigned char c);

// Decodes into out; *size holds its capacity on entry and the bytes written
// on return (bytes before a stop stay written). 1 when the whole text was
// valid and fitted, 0 otherwise or for null arguments (then *size is left).
int KESTEncodingBase64Decode(const char *text, size_t length, void *out, size_t *size);

QLIB_END_DECLS

#endif
