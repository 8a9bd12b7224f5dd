/*
 * Turns a stored binary value back into a share record held in one block: the structure first,
 * then its texts, with the text fields pointing into that same block. The value is checked in full
 * before anything is allocated or copied. A record passed in by the caller is reused as the buffer
 * and grown when needed.
 */
#include <cstring>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mem.h"
#include "share-records/share_record.h"
#include "share_value.h"

namespace {

using namespace kest::shares::share;

// A value read from a file is taken only when its sizes agree and every text
// lies inside it and ends there.
bool WellFormed(const unsigned char *value, size_t size)
{
    // The size is tested first, as value[size - 1] needs at least one byte.
    if (size <= kValueTexts || GetWord(value, kWordValueLength) != size ||
        GetWord(value, kWordRecordSize) != size - kValueHeader || value[size - 1] != '\0') {
        return false;
    }
    for (size_t word : kTextWords) {
        uint32_t offset = GetWord(value, word);
        // The lower bound keeps the later subtraction of the fixed size from wrapping below zero.
        if (offset < KEST_SHARE_FIXED_SIZE || offset >= size - kValueHeader) {
            return false;
        }
    }
    return true;
}

}  // namespace

int KESTShareDBUnPack(const void *pValue, size_t cbValue, KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(nullptr != pValue, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppShare, 0, -1);
    const auto *value = static_cast<const unsigned char *>(pValue);
    if (!WellFormed(value, cbValue)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    size_t textBytes = cbValue - kValueTexts;
    // A reused record must carry its true block size in cbAlloc; a null one starts from 0.
    size_t allocated = *ppShare != nullptr ? (*ppShare)->cbAlloc : 0;
    void *buffer = *ppShare;
    if (QLIBCCheckAndRealloc(&buffer, &allocated, sizeof(KESTSHARE) + textBytes) != 0) {
        *ppShare = static_cast<KESTSHARE *>(buffer);
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCCheckAndRealloc failed. kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    auto *share = static_cast<KESTSHARE *>(buffer);
    char *area = TextArea(share);
    memcpy(area, value + kValueTexts, textBytes);
    for (size_t i = 0; i < kTexts; ++i) {
        // Stored offsets count the fixed part too, so one equal to KEST_SHARE_FIXED_SIZE points at
        // the first byte of the area.
        share->*kTextFields[i] = area + (GetWord(value, kTextWords[i]) - KEST_SHARE_FIXED_SIZE);
    }
    // Words are read unsigned, so a stored 0xFFFFFFFF comes back as -1.
    share->accessType = static_cast<int32_t>(GetWord(value, kWordAccessType));
    share->browseable = static_cast<int32_t>(GetWord(value, kWordBrowseable));
    share->ftpRestrict = static_cast<int32_t>(GetWord(value, kWordFtp));
    share->flags = GetWord(value, kWordFlags);
    share->cbAlloc = static_cast<uint32_t>(allocated);
    share->cbRecord = GetWord(value, kWordRecordSize);
    share->cbEncKey = GetWord(value, kWordKeyLength);
    *ppShare = share;
    return 0;
}
