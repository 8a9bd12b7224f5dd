/*
 * Builds and checks share records that keep their fixed part and all their texts in one
 * allocation. TemplateError decides whether a template is acceptable, TextsOf and TextBytes
 * collect and measure its texts, and Lay writes them behind the fixed part. The text pointers of a
 * laid record point into that same block, so a plain byte copy of it would still refer to the
 * original.
 */
#include "share_record.h"

#include <cstring>
#include <string>

#include "qlib_err.h"

namespace kest::shares::share {

namespace {

// A path component "." or ".." would let a share's path leave the folder it
// names.
bool HasDotComponent(const char *path)
{
    for (const char *component = path;;) {
        const char *end = strchrnul(component, '/');
        const size_t length = static_cast<size_t>(end - component);
        // The length test comes first, so an empty component, as before the leading "/", never
        // reads component[-1]. In "/a/../b" the third component matches, while "..." and ".a"
        // pass.
        if ((length == 1 || length == 2) && component[0] == '.' && component[length - 1] == '.') {
            return true;
        }
        if (*end == '\0') {
            return false;
        }
        component = end + 1;
    }
}

}  // namespace

bool HasLineBreak(const char *text)
{
    return text != nullptr && strpbrk(text, "\r\n") != nullptr;
}

void TextsOf(const KESTSHARE &share, const char *texts[kTexts])
{
    for (size_t i = 0; i < kTexts; ++i) {
        texts[i] = share.*kTextFields[i];
    }
}

// Must skip the same texts as Lay does, or the size reserved and the bytes written would differ.
size_t TextBytes(const char *const texts[kTexts])
{
    size_t bytes = 0;
    for (size_t i = 0; i < kTexts; ++i) {
        if (texts[i] != nullptr && texts[i][0] != '\0') {
            bytes += strlen(texts[i]) + 1;
        }
    }
    return bytes;
}

// The name must not be empty. With path "/v/a" and name "a" as the only texts, textBytes is 5 + 2
// = 7, and the empty texts all point at offset 6, the name's NUL.
void Lay(KESTSHARE *share, size_t cbAlloc, const char *const texts[kTexts],
         const KESTSHARE &numbers)
{
    size_t textBytes = TextBytes(texts);
    char *area = TextArea(share);
    // The name is never empty, so its NUL is the last text byte.
    char *empty = area + textBytes - 1;
    share->accessType = numbers.accessType;
    share->browseable = numbers.browseable;
    share->ftpRestrict = numbers.ftpRestrict;
    share->flags = numbers.flags;
    share->cbEncKey = numbers.cbEncKey;
    share->cbAlloc = static_cast<uint32_t>(cbAlloc);
    // The bytes in use, which may be fewer than cbAlloc.
    share->cbRecord = static_cast<uint32_t>(KEST_SHARE_FIXED_SIZE + textBytes);
    char *next = area;
    for (size_t i = 0; i < kTexts; ++i) {
        if (texts[i] == nullptr || texts[i][0] == '\0') {
            share->*kTextFields[i] = empty;
            continue;
        }
        size_t size = strlen(texts[i]) + 1;
        memcpy(next, texts[i], size);
        share->*kTextFields[i] = next;
        next += size;
    }
    *empty = '\0';
}

int TemplateError(const KESTSHARE *share)
{
    // Comes first because the later checks read through both pointers.
    if (share == nullptr || share->szName == nullptr || share->szPath == nullptr) {
        return QLIB_ERR_BAD_PARAMETER;
    }
    if (share->accessType < 0 || share->browseable < 0 || share->ftpRestrict < 0) {
        return QLIB_ERR_BAD_PARAMETER;
    }
    // Each text is written as one smb.conf line, which a line break would end
    // and a trailing backslash would join to the next.
    for (char *KESTSHARE::*field : kTextFields) {
        // The other texts may be null, which HasLineBreak accepts.
        if (HasLineBreak(share->*field)) {
            return QLIB_ERR_BAD_PARAMETER;
        }
    }
    size_t pathLength = strlen(share->szPath);
    if (pathLength > 0 && share->szPath[pathLength - 1] == '\\') {
        return QLIB_ERR_BAD_PARAMETER;
    }
    if (!BlQLIBIsShareName(share->szName)) {
        return QLIB_ERR_BAD_SHARE_NAME;
    }
    // An empty path is refused here too, since its first character is the NUL.
    if (share->szPath[0] != '/' || HasDotComponent(share->szPath)) {
        return QLIB_ERR_NOT_ON_VOLUME;
    }
    return 0;
}

}  // namespace kest::shares::share
