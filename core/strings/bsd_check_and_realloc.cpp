/*
 * Grows heap buffers for callers that hold the pointer, and in one case the recorded size too.
 * Both helpers free the old block when it cannot grow, so a caller must not use or free it again
 * after a failure.
 */
#include <cerrno>
#include <cstdlib>
#include <sys/types.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mem.h"

int QLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed)
{
    QLIB_ARG_CHECK(NULL != ppData, 0, -1);
    QLIB_ARG_CHECK(NULL != pcbAlloc, 0, -1);
    QLIB_ARG_CHECK(0 != cbNeed, 0, -1);

    // A first block comes zeroed from calloc; bytes gained later through realloc are not cleared.
    if (*ppData == nullptr) {
        *ppData = calloc(1, cbNeed);
        if (*ppData == nullptr) {
            int savedErrno = errno;
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            errno = savedErrno;
            QLIB_LOG(LOG_ERR, "%s:%d NULL == *ppData, NULL == malloc(%zd). errno=%d/%m",
                     (ssize_t)cbNeed, savedErrno);
            return -1;
        }
        *pcbAlloc = cbNeed;
        return 0;
    }
    // A block without a recorded size cannot be grown safely.
    QLIB_ARG_CHECK(0 != *pcbAlloc, 0, -1);
    if (*pcbAlloc >= cbNeed) {
        return 0;
    }

    void *grown = realloc(*ppData, cbNeed);
    if (grown == nullptr) {
        // The code is kept and put back because %m in the log text reads errno, which free or the
        // error setter may change.
        int savedErrno = errno;
        free(*ppData);
        *ppData = nullptr;
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        errno = savedErrno;
        QLIB_LOG(LOG_ERR, "%s:%d NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%m",
                 (ssize_t)cbNeed, (ssize_t)*pcbAlloc, savedErrno);
        *pcbAlloc = 0;
        return -1;
    }
    *ppData = grown;
    *pcbAlloc = cbNeed;
    return 0;
}

void *QLIBCReallocOrFree(void *p, size_t size)
{
    if (size == 0) {
        free(p);
        return nullptr;
    }
    void *grown = realloc(p, size);
    // A failed realloc leaves the old block allocated, so it has to be freed here.
    if (grown == nullptr) {
        free(p);
    }
    return grown;
}
