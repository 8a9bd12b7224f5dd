/*
 * Turns a share record into the flat value the database stores: header words, then the text block,
 * with pointers replaced by offsets. The caller releases the result with free.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share-records/share_record.h"
#include "share_value.h"

namespace {

using namespace kest::shares::share;

}  // namespace

void *KESTShareDBPack(const KESTSHARE *pShare)
{
    QLIB_ARG_CHECK(nullptr != pShare, 0, nullptr);
    // This wraps when cbRecord is below the fixed size, but the first test below refuses that
    // before textBytes is used.
    size_t textBytes = pShare->cbRecord - static_cast<size_t>(KEST_SHARE_FIXED_SIZE);
    if (pShare->cbRecord <= KEST_SHARE_FIXED_SIZE ||
        sizeof(KESTSHARE) + textBytes > pShare->cbAlloc) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const char *area = TextArea(pShare);
    // A NUL in the last byte ends whichever text comes last, so none runs past the block.
    if (area[textBytes - 1] != '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    uint32_t offsets[kTexts];
    for (size_t i = 0; i < kTexts; ++i) {
        const char *text = pShare->*kTextFields[i];
        if (text < area || text >= area + textBytes) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return nullptr;
        }
        // Counted from the start of the record, not of the value: a text 4 bytes into the area
        // gets KEST_SHARE_FIXED_SIZE + 4.
        offsets[i] = static_cast<uint32_t>(KEST_SHARE_FIXED_SIZE + (text - area));
    }
    // KESTShareDBSet works out the stored length by itself as cbRecord + 4, so a changed header
    // size must reach it too.
    size_t size = kValueHeader + pShare->cbRecord;
    auto *value = static_cast<unsigned char *>(calloc(1, size));
    if (value == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d errno=%d/%m, malloc failed.\n", errno);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    for (size_t i = 0; i < kTexts; ++i) {
        PutWord(value, kTextWords[i], offsets[i]);
    }
    PutWord(value, kWordAccessType, static_cast<uint32_t>(pShare->accessType));
    PutWord(value, kWordBrowseable, static_cast<uint32_t>(pShare->browseable));
    PutWord(value, kWordFtp, static_cast<uint32_t>(pShare->ftpRestrict));
    PutWord(value, kWordFlags, pShare->flags);
    PutWord(value, kWordValueLength, static_cast<uint32_t>(size));
    PutWord(value, kWordRecordSize, pShare->cbRecord);
    PutWord(value, kWordKeyLength, pShare->cbEncKey);
    memcpy(value + kValueTexts, area, textBytes);
    return value;
}
