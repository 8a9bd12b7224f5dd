/*
 * Builds a share record from the key and value pairs of one section. The user lists are cleaned
 * first, because the access type is derived from them before the guest and writeable keys are
 * asked. The encryption settings come after the name flags and the browseable key, since they read
 * the former and may override the latter. Everything is gathered in a local record of borrowed
 * pointers, from which the returned one is allocated.
 */
#include "share_from_section.h"

#include <cstring>
#include <optional>

#include "qlib_err.h"
#include "qlib_log.h"
#include "share-records/share_record.h"

namespace kest::shares::share {

namespace {

// Only the exact lower-case "yes" counts; a missing key or "Yes" is a no.
bool IsYes(const QLIBSZHASH *section, const char *key)
{
    const char *value = QLIBCSzHashGetValue(section, key);
    return value != nullptr && strcmp(value, "yes") == 0;
}

// The invalid users, write list and read list, in that order, cleaned; a
// list that cannot be cleaned is left out.
struct Lists {
    // The order of the slots is relied on by AccessType and RecordFromSection, so all three must
    // change together.
    std::optional<std::string> list[3];
};

Lists CleanLists(const QLIBSZHASH *section, const ListCleaner &clean)
{
    // A share closed while its data moves keeps its real list here.
    const char *invalid = QLIBCSzHashGetValue(section, "forbidden");
    // The two keys are never merged: a "forbidden" value, even an empty one, hides "invalid
    // users".
    if (invalid == nullptr) {
        invalid = QLIBCSzHashGetValue(section, "invalid users");
    }
    const char *raw[3] = {invalid, QLIBCSzHashGetValue(section, "write list"),
                          QLIBCSzHashGetValue(section, "read list")};
    Lists lists;
    for (int i = 0; i < 3; ++i) {
        if (raw[i] == nullptr) {
            continue;
        }
        std::string cleaned;
        if (clean(raw[i], cleaned) != 0) {
            QLIB_LOG(LOG_NOTICE, "%s:%d KESTUserGetValidUserList2 error. sz[%d]=[%s]", i, raw[i]);
            continue;
        }
        lists.list[i] = cleaned;
    }
    return lists;
}

// The first list that names @users decides, so no access beats read-write and read-write beats
// read-only: with @users in both the write and the read list the result is KEST_SHARE_ACCESS_RW.
int AccessType(const QLIBSZHASH *section, const Lists &lists)
{
    const int byList[3] = {KEST_SHARE_ACCESS_NA, KEST_SHARE_ACCESS_RW, KEST_SHARE_ACCESS_RO};
    for (int i = 0; i < 3; ++i) {
        if (lists.list[i] && lists.list[i]->find("@users") != std::string::npos) {
            return byList[i];
        }
    }
    const char *guest = QLIBCSzHashGetValue(section, "guest ok");
    const char *writeable = QLIBCSzHashGetValue(section, "writeable");
    int type = KESTShareFTypeGetFromConf(guest, writeable);
    // A pair of settings that gives no type falls back to read-only instead of failing the whole
    // record.
    if (type < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d errno=%d unknown error!! guest ok = %s, writeable = %s",
                 QLIBCErrGet(), guest != nullptr ? guest : "NULL",
                 writeable != nullptr ? writeable : "NULL");
        return KEST_SHARE_ACCESS_RO;
    }
    return type;
}

void Encryption(const QLIBSZHASH *section, KESTSHARE &share)
{
    const char *encryption = QLIBCSzHashGetValue(section, "encryption");
    // Without an "encryption" key the autodecrypt and key length settings are ignored as well.
    if ((share.flags & KEST_SHARE_SERVICE) || encryption == nullptr) {
        return;
    }
    struct Setting {
        const char *value;
        uint32_t state;
        int browseable;
    };
    const Setting settings[] = {
        {"yes", KEST_SHARE_ENC_DECRYPTED, 1},
        {"hide", KEST_SHARE_ENC_DECRYPTED, 0},
        {"show", KEST_SHARE_ENC_LOCKED, 1},
        {"no", KEST_SHARE_ENC_LOCKED, 0},
    };
    // The match replaces the browseable value set earlier: "show" makes a share with browseable
    // "no" visible again, and "hide" does the reverse. An unknown value leaves both state and
    // visibility alone.
    for (const Setting &setting : settings) {
        if (strcmp(encryption, setting.value) == 0) {
            share.flags |= setting.state;
            share.browseable = setting.browseable;
        }
    }
    if (IsYes(section, "autodecrypt")) {
        share.flags |= KEST_SHARE_AUTODECRYPT;
    }
    const char *keyLength = QLIBCSzHashGetValue(section, "lenEncKey");
    if (keyLength != nullptr && strcmp(keyLength, "16") == 0) {
        share.cbEncKey = 16;
    }
}

}  // namespace

KESTSHARE *RecordFromSection(const char *name, const QLIBSZHASH *section, const ListCleaner &clean,
                             bool usbVolumes)
{
    Lists lists = CleanLists(section, clean);
    KESTSHARE share = {};
    // The casts only fit the field types. These texts belong to the caller and the cleaned lists
    // die on return, so the local record must not outlive this call.
    share.szName = const_cast<char *>(name);
    share.szComment = const_cast<char *>(QLIBCSzHashGetValue(section, "comment"));
    share.szPath = const_cast<char *>(QLIBCSzHashGetValue(section, "path"));
    char **listFields[3] = {&share.szInvalidUsers, &share.szWriteList, &share.szReadList};
    for (int i = 0; i < 3; ++i) {
        *listFields[i] = lists.list[i] ? lists.list[i]->data() : nullptr;
    }
    share.accessType = AccessType(section, lists);
    const char *browseable = QLIBCSzHashGetValue(section, "browseable");
    // Browseable unless the key says exactly "no"; a missing key means 1.
    share.browseable = browseable != nullptr && strcmp(browseable, "no") == 0 ? 0 : 1;
    // This assigns the flags, so it has to come before the steps that add bits to them.
    share.flags = NameFlags(name, usbVolumes);
    // The default key length, which Encryption lowers to 16 only when "lenEncKey" is exactly "16".
    share.cbEncKey = 32;
    Encryption(section, share);
    for (const KeyBit &attribute : kAttributeKeys) {
        if (IsYes(section, attribute.key)) {
            share.flags |= attribute.bit;
        }
    }
    for (const KeyBit &ftp : kFtpKeys) {
        if (IsYes(section, ftp.key)) {
            share.ftpRestrict |= static_cast<int32_t>(ftp.bit);
        }
    }
    return KESTShareAlloc(&share);
}

}  // namespace kest::shares::share
