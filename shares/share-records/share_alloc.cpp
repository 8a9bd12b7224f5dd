/*
 * Makes a share record from a template in one malloc block, sized for the struct and its texts
 * together, so a single free releases it. A template that TemplateError refuses gives null with
 * that error set.
 */
#include <cstdlib>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_record.h"

KESTSHARE *KESTShareAlloc(const KESTSHARE *pTemplate)
{
    using namespace kest::shares::share;
    int error = TemplateError(pTemplate);
    if (error != 0) {
        QLIB_ERR_SET(error);
        return nullptr;
    }
    const char *texts[kTexts];
    TextsOf(*pTemplate, texts);
    size_t size = sizeof(KESTSHARE) + TextBytes(texts);
    auto *share = static_cast<KESTSHARE *>(malloc(size));
    if (share == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    Lay(share, size, texts, *pTemplate);
    return share;
}
