/*
 * Builds a user record as one block: the KESTUSER struct with its six texts packed behind it, so
 * that one free releases it all. KESTUserAlloc adds up the size, allocates or grows the block, and
 * only then copies the texts and points the fields at them. A record passed in through ppUser is
 * reused, and its cbAlloc carries the block size from one call to the next.
 */
#include <cstdlib>
#include <cstring>

#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mem.h"

namespace {

constexpr int kTexts = 6;

size_t Measure(const char *text)
{
    // The terminator counts, so an empty text takes 1 byte and an absent one takes 0.
    return text != nullptr ? strlen(text) + 1 : 0;
}

// A text read from the record itself would be overwritten while it is copied.
bool InsideRecord(const KESTUSER *user, const char *text)
{
    if (user == nullptr || text == nullptr) {
        return false;
    }
    const char *start = reinterpret_cast<const char *>(user);
    return text >= start && text < start + user->cbAlloc;
}

}  // namespace

int KESTUserAlloc(KESTUSER **ppUser, const char *szName, const char *szPassword, uint32_t uid,
                  uint32_t gid, const char *szGecos, const char *szHome, const char *szShell,
                  int32_t expireDay, int fCannotChangePassword, const char *szSettings)
{
    QLIB_ARG_CHECK(nullptr != ppUser, 0, -1);
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    QLIB_ARG_CHECK('\0' != szName[0], 0, -1);
    const char *texts[kTexts] = {szName, szPassword, szGecos, szHome, szShell, szSettings};
    size_t need = sizeof(KESTUSER);
    for (const char *text : texts) {
        // This must come before the reallocation, which may move the block and leave such a
        // pointer dangling.
        QLIB_ARG_CHECK(!InsideRecord(*ppUser, text), 0, -1);
        need += Measure(text);
    }
    // A record passed in has its cbAlloc believed, so *ppUser must be null or point to a record
    // made here, not to uninitialised memory.
    size_t allocated = *ppUser != nullptr ? (*ppUser)->cbAlloc : 0;
    if (QLIBCCheckAndRealloc(reinterpret_cast<void **>(ppUser), &allocated, need) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCCheckAndRealloc failed. kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    KESTUSER *user = *ppUser;
    char *cursor = reinterpret_cast<char *>(user + 1);
    // Measured by need and not by the block size, so it falls right behind the last text even in a
    // larger block. With just the name ann and the shell /bin/sh, the texts take 4 + 8 = 12 bytes,
    // and absent ones point at byte 11, the final NUL.
    char *end = reinterpret_cast<char *>(user) + need;
    char *placed[kTexts];
    for (int i = 0; i < kTexts; ++i) {
        size_t size = Measure(texts[i]);
        placed[i] = cursor;
        // The empty literal only keeps a null pointer out of memcpy; the size is 0 then.
        memcpy(cursor, texts[i] != nullptr ? texts[i] : "", size);
        cursor += size;
    }
    // Absent texts read as the NUL that ends the last present one.
    for (int i = 0; i < kTexts; ++i) {
        if (texts[i] == nullptr) {
            placed[i] = end - 1;
        }
    }
    user->szName = placed[0];
    user->szPassword = placed[1];
    user->szGecos = placed[2];
    user->szHome = placed[3];
    user->szShell = placed[4];
    user->szSettings = placed[5];
    user->uid = uid;
    user->gid = gid;
    user->expireDay = expireDay;
    user->fCannotChangePassword = fCannotChangePassword != 0 ? 1 : 0;
    user->kind = static_cast<uint32_t>(KESTUserKindGet(szName));
    user->settingsNumber = 0;
    user->cbAlloc = static_cast<uint32_t>(allocated);
    return 0;
}
