#include "share_section_write.h"

#include <cstdlib>
#include <memory>

#include "qlib_err.h"
#include "qlib_log.h"
#include "share-records/share_record.h"
#include "share-records/share_text.h"

namespace kest::shares::share {

namespace {

const char *YesNo(bool yes)
{
    return yes ? "yes" : "no";
}

// "nobody" around the list keeps the line valid when the list is empty.
void ListLine(FILE *out, const char *key, const char *list)
{
    fprintf(out, "\t%s=nobody,%s%snobody\n", key, list, list[0] != '\0' ? "," : "");
}

void Encryption(FILE *out, const KESTSHARE &share)
{
    if ((share.flags & KEST_SHARE_ENC_MASK) == KEST_SHARE_ENC_LOCKED) {
        fprintf(out, "\tbrowseable=no\n");
        fprintf(out, "\tencryption=%s\n", share.browseable == 1 ? "show" : "no");
    } else {
        fprintf(out, "\tbrowseable=%s\n", YesNo(share.browseable == 1));
        fprintf(out, "\tencryption=%s\n", share.browseable == 1 ? "yes" : "hide");
    }
    if (share.flags & KEST_SHARE_AUTODECRYPT) {
        fprintf(out, "\tautodecrypt=yes\n");
    }
    fprintf(out, "\tlenEncKey=%s\n", share.cbEncKey == 16 ? "16" : "32");
}

int WriteFailed(FILE *out)
{
    if (ferror(out)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

int RemoveSameUsers(std::string &list)
{
    if (list.empty()) {
        return 0;
    }
    std::unique_ptr<QLIBSZHASH, decltype(&QLIBCSzHashFree)> names(QLIBCSzHashAlloc(1024),
                                                                  QLIBCSzHashFree);
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> keys(QLIBCSzListAlloc(512),
                                                                 QLIBCSzListFree);
    if (!names || !keys) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (const std::string &name : Split(list, ',')) {
        if (name.empty()) {
            continue;
        }
        QLIBSZHASH *raw = names.release();
        int set = QLIBCSzHashSetValue(&raw, name.c_str(), "1");
        names.reset(raw);
        if (set < 0) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    QLIBSZLIST *rawKeys = keys.release();
    int count = QLIBCSzHashEnumKey(names.get(), &rawKeys);
    keys.reset(rawKeys);
    if (count < 0) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    list.clear();
    for (int i = 0; i < count; ++i) {
        list += (i > 0 ? "," : "") + std::string(QLIBCSzListItem(keys.get(), i));
    }
    return 1;
}

int WriteShareSection(FILE *out, const KESTSHARE &share)
{
    // A record that KESTShareAlloc would refuse never reaches the file: its
    // texts could add sections or keys of their own.
    int refused = TemplateError(&share);
    if (refused != 0) {
        QLIB_ERR_SET(refused);
        return -1;
    }
    std::string valid = share.szReadList;
    if (share.szReadList[0] != '\0' && share.szWriteList[0] != '\0') {
        valid += ",";
    }
    valid += share.szWriteList;
    if (RemoveSameUsers(valid) < 0) {
        return -1;
    }
    char guest[32];
    char writeable[32];
    if (ShareFTypeSetToConf(share.accessType, guest, writeable, sizeof guest, sizeof writeable) !=
        0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d ShareFTypeSetToConf() failed! kesterror=0x%04X, session[%s], fType=%d",
                 QLIBCErrGet(), share.szName, share.accessType);
        return -1;
    }
    fprintf(out, "[%s]\n", share.szName);
    if (share.flags & KEST_SHARE_FORBIDDEN) {
        ListLine(out, "forbidden", share.szInvalidUsers);
        fprintf(out, "\tinvalid users=nobody,@%s,nobody\n", "users");
    } else {
        ListLine(out, "invalid users", share.szInvalidUsers);
    }
    ListLine(out, "valid users", valid.c_str());
    fprintf(out, "\tcomment=\"%s\"\n", share.szComment);
    fprintf(out, "\tpath=%s\n", share.szPath);
    fprintf(out, "\tguest ok=%s\n", guest);
    if (share.flags & KEST_SHARE_ENC_DECRYPTED) {
        Encryption(out, share);
    } else {
        fprintf(out, "\tbrowseable=%s\n", YesNo(share.browseable == 1));
    }
    for (const KeyBit &attribute : kAttributeKeys) {
        fprintf(out, "\t%s=%s\n", attribute.key, YesNo(share.flags & attribute.bit));
    }
    for (const KeyBit &ftp : kFtpKeys) {
        fprintf(out, "\t%s=%s\n", ftp.key, YesNo(static_cast<uint32_t>(share.ftpRestrict) & ftp.bit));
    }
    ListLine(out, "read list", share.szReadList);
    ListLine(out, "write list", share.szWriteList);
    fprintf(out, "\twriteable=%s\n", writeable);
    return WriteFailed(out);
}

int WriteReservedSection(FILE *out, const QLIBSZLIST &section)
{
    int count = QLIBCSzListCount(&section);
    for (int i = 0; i < count; ++i) {
        if (HasLineBreak(QLIBCSzListItem(&section, i))) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    if (count < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // An item the list does not hold reads as empty, never as a null text.
    auto item = [&section](int i) {
        const char *text = QLIBCSzListItem(&section, i);
        return text != nullptr ? text : "";
    };
    fprintf(out, "[%s]\n", item(0));
    for (int i = 1; i < count; ++i) {
        fprintf(out, "\t%s\n", item(i));
    }
    return WriteFailed(out);
}

}  // namespace kest::shares::share
