#ifndef KEST_SHARES_SHARE_RECORD_H
#define KEST_SHARES_SHARE_RECORD_H

// How a share record's allocation is laid out (kest_share.h), for the code
// that makes, copies, packs and unpacks records.

#include <cstddef>
#include <cstdint>

#include "kest_share.h"

namespace kest::shares::share {

// The texts in their packing order, from the fixed part to the end.
enum Text : size_t { kReadList, kWriteList, kInvalidUsers, kPath, kComment, kName, kTexts };

inline char *KESTSHARE::*const kTextFields[kTexts] = {
    &KESTSHARE::szReadList, &KESTSHARE::szWriteList, &KESTSHARE::szInvalidUsers,
    &KESTSHARE::szPath,     &KESTSHARE::szComment,   &KESTSHARE::szName,
};

// The attribute bits and FTP restrictions as smb.conf keys ("yes" or "no"),
// in the order a section is written with them.
struct KeyBit {
    const char *key;
    uint32_t bit;
};
inline constexpr KeyBit kAttributeKeys[] = {
    {"fileindex", KEST_SHARE_FILEINDEX},
    {"mediaindex", KEST_SHARE_MEDIAINDEX},
    {"edit kestacl", KEST_SHARE_EDIT_ACL},
    {"enable recycle bin", KEST_SHARE_RECYCLE},
    {"recycle bin admin only", KEST_SHARE_RECYCLE_ADMIN},
    {"hide unreadable", KEST_SHARE_HIDE_UNREADABLE},
};
inline constexpr KeyBit kFtpKeys[] = {
    {"ftp disable list", KEST_SHARE_FTP_NO_LIST},
    {"ftp disable modify", KEST_SHARE_FTP_NO_MODIFY},
    {"ftp disable download", KEST_SHARE_FTP_NO_DOWNLOAD},
};

// The texts of a record in packing order (null where a pointer is).
void TextsOf(const KESTSHARE &share, const char *texts[kTexts]);

// Bytes the non-empty texts take with their NULs.
size_t TextBytes(const char *const texts[kTexts]);

// The first text byte of an allocation.
inline char *TextArea(KESTSHARE *share)
{
    return reinterpret_cast<char *>(share + 1);
}
inline const char *TextArea(const KESTSHARE *share)
{
    return reinterpret_cast<const char *>(share + 1);
}

// Fills the allocation at share (cbAlloc bytes, room for the fixed part and
// TextBytes(texts)) with copies of the texts and the numbers of `numbers`.
// The texts must not lie inside the allocation.
void Lay(KESTSHARE *share, size_t cbAlloc, const char *const texts[kTexts],
         const KESTSHARE &numbers);

// 0 when the template may become a record, else the code that refuses it.
int TemplateError(const KESTSHARE *share);

// True when the text holds a CR or an LF.
bool HasLineBreak(const char *text);

// True when the path lies in the recycle bin of `share`, the share that
// holds it: KESTShareIsShareRecycle for a share already looked up.
bool InShareRecycle(const char *path, const KESTSHARE &share);

}  // namespace kest::shares::share

#endif
