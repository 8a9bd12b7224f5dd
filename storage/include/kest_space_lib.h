#ifndef KEST_STORAGE_SPACE_LIB_H
#define KEST_STORAGE_SPACE_LIB_H

// Storage features that live in a shared library only the models with the
// feature carry. An operation keeps the library's handle in a variable of its
// own, null at first: the first look-up opens the library and stores the
// handle there, the later ones reuse it, and the operation closes it at its
// end.

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// The address of the symbol, or null: QLIB_ERR_BAD_PARAMETER (no handle variable, no symbol,
// or no library path while the variable is null), QLIB_ERR_OPEN_FAILED (the library does
// not open; the variable stays null), QLIB_ERR_GENERAL (no such symbol; the variable
// keeps what it held).
void *KESTSpaceLibSymbolGet(void **ppHandle, const char *szLibPath, const char *szSymbol);
// Closes a handle; null is ignored.
void KESTSpaceLibClose(void *pHandle);

QLIB_END_DECLS

#endif
