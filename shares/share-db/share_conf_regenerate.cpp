// Regenerating smb.conf from the share database: every record dumped, or only
// the changed shares' sections written anew, the file synced before it replaces
// the old one.

#include "share_conf_regenerate.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/account_sources.h"
#include "err_keeper.h"
#include "file_replace.h"
#include "file_stamp.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_conf_reader.h"
#include "share_db_access.h"
#include "share_db_view.h"
#include "share_section_write.h"

namespace kest::shares::share {

namespace {

using Share = std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)>;

int ReservedSectionDump(FILE *out, const void *value, size_t size)
{
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> section(QLIBCListDBUnpack(value, size),
                                                                    QLIBCSzListFree);
    if (!section) {
        QLIB_LOG(LOG_ERR, "%s:%d errno=%d QLIBCListDBUnpack() failed!!", QLIBCErrGet());
        return -1;
    }
    return WriteReservedSection(out, *section);
}

int GeneralSectionDump(FILE *out, const void *value, size_t size)
{
    KESTSHARE *share = nullptr;
    if (KESTShareDBUnPack(value, size, &share) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTShareDBUnPack() failed!! kesterr=0x%04X", QLIBCErrGet());
        KESTShareFree(share);
        return -1;
    }
    int rc = WriteShareSection(out, *share);
    KESTShareFree(share);
    return rc;
}

// Every record in key order: the reserved sections first, then the shares.
int DumpRecords(QLIBBDB *db, FILE *out)
{
    if (QLIBCBdbCursorSetType(db, QLIB_BDB_CURSOR_FIRST) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbCursorSetType() failed, kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    int rc = 0;
    while (QLIBCBdbCursorGet(db, 0, &key, &cbKey, &value, &cbValue) == 0) {
        if (QLIBCBdbCursorSetType(db, QLIB_BDB_CURSOR_NEXT) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbCursorSetType() failed, kesterr=0x%04X",
                     QLIBCErrGet());
            rc = -1;
            break;
        }
        if (key == nullptr || cbKey == 0) {
            QLIB_LOG(LOG_WARNING, "%s:%d QLIBCBdbCursorGet() get a NULL key!");
            continue;
        }
        std::string name(static_cast<const char *>(key),
                         strnlen(static_cast<const char *>(key), cbKey));
        if (WriteRecordSection(out, name, value, cbValue) != 0) {
            rc = -1;
            break;
        }
    }
    if (rc == 0 && QLIBCErrGet() != QLIB_ERR_DB_END) {
        rc = -1;
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    return rc;
}

// The written file goes to disk before it replaces smb.conf; its stamp is
// the one the rename leaves, with a modification time no later write gives
// it (StampAsWrittenHere).
int Finish(kest::core::Replacement &out, struct stat *written)
{
    if (fflush(out.Out()) != 0 || ferror(out.Out()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fflush failed!! errno=%d/%m", errno);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    const std::string temporary = out.TemporaryPath();
    kest::core::ReplaceStep step = out.Commit();
    if (step == kest::core::ReplaceStep::kWrite) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (step == kest::core::ReplaceStep::kRename) {
        QLIB_LOG(LOG_ERR, "%s:%d rename(%s, %s) failed, errno=%d/%m", temporary.c_str(),
                 KEST_SMB_CONF, errno);
        QLIB_ERR_SET(errno == EACCES ? QLIB_ERR_ACCESS_DENIED : QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    *written = out.Placed();
    return 0;
}

int SyncTimeSet(KEST_SHARE_DB *db, const struct stat &written)
{
    SourceRecord record;
    record.stamp = kest::core::StampOf(written);
    record.settled = true;  // written here, stamped so
    if (QLIBCBdbConfSyncTimeSet(db->pDb, static_cast<int>(written.st_mtime)) != 0 ||
        StoreSourceRecord(db->pDb, record) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbConfSyncTimeSet() failed!! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    // The time reaches the file with smb.conf: a lookup that opens the
    // database meanwhile (the index notices of a share's move do, under
    // the handle of the change) would find the file older than smb.conf and
    // rebuild it beneath that handle. The change is told with it.
    return ShareViewPublish(db);
}

// The key of a share section, or false for any other section (a reserved
// one, one without a name, one whose name no key can hold).
bool ShareSectionKey(const RawSection &section, std::string &key)
{
    return !section.name.empty() &&
           KESTShareSectionTypeGet(section.name.c_str()) == KEST_SHARE_SECTION_SHARE &&
           ShareKey(section.name.c_str(), key) == 0;
}

// A section without the lines of the keys a share's section is written with:
// what the rewritten section sets wins. Nothing when no other line is left.
std::string WithoutShareKeys(const std::string &section)
{
    std::string kept;
    bool more = false;
    size_t start = 0;
    for (bool first = true; start < section.size(); first = false) {
        size_t end = section.find('\n', start);
        end = end == std::string::npos ? section.size() : end + 1;
        std::string_view line(section.data() + start, end - start);
        start = end;
        size_t text = line.find_first_not_of(" \t\r\n");
        bool pair = !first && text != std::string_view::npos && line[text] != '#' &&
                    line[text] != ';' && line.find('=') != std::string_view::npos;
        if (pair && IsShareSectionKey(line.substr(text, line.find('=') - text))) {
            continue;
        }
        more = more || (!first && text != std::string_view::npos);
        kept.append(line);
    }
    return more ? kept : std::string();
}

// The file's bytes with the changed shares' sections written anew.
class AroundChange {
public:
    AroundChange(FILE *out, const std::map<std::string, Share> &changed)
        : out_(out), changed_(changed)
    {
    }

    int Write(const RawShareConf &conf)
    {
        std::vector<std::string> keys(conf.sections.size());
        for (size_t i = 0; i < conf.sections.size(); ++i) {
            if (ShareSectionKey(conf.sections[i], keys[i])) {
                if (changed_.count(keys[i]) != 0) {
                    inFile_.insert(keys[i]);
                }
            } else {
                keys[i].clear();
            }
        }
        Raw(conf.preamble);
        for (size_t i = 0; i < conf.sections.size(); ++i) {
            const std::string &key = keys[i];
            if (key.empty()) {
                Raw(conf.sections[i].text);
                continue;
            }
            if (NewBefore(&key) != 0) {
                return -1;
            }
            auto found = changed_.find(key);
            if (found == changed_.end()) {
                Raw(conf.sections[i].text);
            } else if (!found->second) {
                continue;  // deleted: none of its sections stays
            } else if (written_.insert(key).second) {
                if (Section(key, *found->second) != 0) {
                    return -1;
                }
            } else {
                // Another section of the same share (a name in another case)
                // stays in effect, but for what the change has just set.
                Raw(WithoutShareKeys(conf.sections[i].text));
            }
        }
        if (NewBefore(nullptr) != 0) {
            return -1;
        }
        return ferror(out_) != 0 ? -1 : 0;
    }

private:
    void Raw(const std::string &bytes)
    {
        if (!bytes.empty()) {
            fwrite(bytes.data(), 1, bytes.size(), out_);
            lineOpen_ = bytes.back() != '\n';
        }
    }

    int Section(const std::string &key, const KESTSHARE &share)
    {
        // A last line without its end must not take the section line.
        if (lineOpen_) {
            fputc('\n', out_);
            lineOpen_ = false;
        }
        if (WriteShareSection(out_, share) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d GeneralSectionDump() failed!! key=%s, kesterr=0x%04X",
                     key.c_str(), QLIBCErrGet());
            return -1;
        }
        return 0;
    }

    // The changed shares the file lacks whose keys sort before the bound
    // (all of them without one).
    int NewBefore(const std::string *bound)
    {
        for (const auto &[key, share] : changed_) {
            if (bound != nullptr && key >= *bound) {
                break;
            }
            if (share && inFile_.count(key) == 0 && written_.insert(key).second &&
                Section(key, *share) != 0) {
                return -1;
            }
        }
        return 0;
    }

    FILE *out_;
    const std::map<std::string, Share> &changed_;
    std::set<std::string> inFile_;
    std::set<std::string> written_;
    bool lineOpen_ = false;
};

// The names of the shares whose sections a failed write of smb.conf left as
// they stood, while the database had changed already: the next write of
// smb.conf writes them anew. One name a line; the database's own record,
// which no section is made from.
constexpr char kUnwrittenKey[] = "#KEST@UNWRITTEN";

std::vector<std::string> Unwritten(KEST_SHARE_DB *db)
{
    // None is no failure.
    kest::core::ErrKeeper keep;
    void *value = nullptr;
    size_t size = 0;
    std::vector<std::string> names;
    if (QLIBCBdbGet(db->pDb, kUnwrittenKey, sizeof kUnwrittenKey, &value, &size) == 0) {
        std::string text(static_cast<const char *>(value), size);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end;
            if (end > at) {
                names.push_back(text.substr(at, end - at));
            }
            at = end + 1;
        }
    }
    QLIBCBdbFree(value);
    return names;
}

// After a write of smb.conf: the names left unwritten, or none.
void NoteUnwritten(KEST_SHARE_DB *db, const std::vector<std::string> &names, bool hadSome)
{
    kest::core::ErrKeeper keep;
    if (names.empty()) {
        if (hadSome && QLIBCBdbDelete(db->pDb, kUnwrittenKey, sizeof kUnwrittenKey) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to clear the shares smb.conf lacked, kesterr=0x%04X",
                     QLIBCErrGet());
        }
    } else {
        std::string text;
        for (const std::string &name : names) {
            text += name + "\n";
        }
        if (QLIBCBdbSet(db->pDb, kUnwrittenKey, sizeof kUnwrittenKey, text.data(), text.size()) !=
            0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to keep the shares smb.conf lacks, kesterr=0x%04X",
                     QLIBCErrGet());
        } else {
            QLIB_LOG(LOG_WARNING,
                     "%s:%d smb.conf lacks the change of %zu shares; the next "
                     "change writes them",
                     names.size());
        }
    }
}

}  // namespace

int WriteRecordSection(FILE *out, const std::string &key, const void *value, size_t size)
{
    if (!key.empty() && key[0] == '#') {
        if (KESTShareSectionTypeGet(key.c_str() + 1) != KEST_SHARE_SECTION_RESERVED) {
            return 0;  // the database's own records
        }
        if (ReservedSectionDump(out, value, size) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d ReservedSectionDump() failed! key=%s, kesterr=0x%04X",
                     key.c_str(), QLIBCErrGet());
            return -1;
        }
        return 0;
    }
    if (GeneralSectionDump(out, value, size) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d GeneralSectionDump() failed!! key=%s, kesterr=0x%04X", key.c_str(),
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}

int ReplaceShareConf(KEST_SHARE_DB *db, const std::function<int(FILE *)> &write)
{
    QLIB_ARG_CHECK(nullptr != db, 0, -1);
    QLIB_ARG_CHECK(nullptr != db->pDb, 0, -1);
    kest::core::Replacement out;
    kest::core::ReplaceOptions options;
    options.writtenHere = true;
    if (!out.Begin(KEST_SMB_CONF, options) || out.Out() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    struct stat written = {};
    if (write(out.Out()) != 0 || Finish(out, &written) != 0) {
        return -1;
    }
    int rc = SyncTimeSet(db, written);
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d ShareDbConfSyncTimeSet() failed! kesterr=0x%04X", QLIBCErrGet());
    }
    return rc;
}

namespace {

// smb.conf with the sections of the names written from the database.
int DumpSections(KEST_SHARE_DB *db, const std::vector<std::string> &names)
{
    // The records of the names by key; none for a key no longer stored.
    std::map<std::string, Share> changed;
    for (const std::string &name : names) {
        std::string key;
        if (ShareKey(name.c_str(), key) != 0 || changed.count(key) != 0) {
            continue;  // no key: never stored
        }
        KESTSHARE *share = nullptr;
        if (KESTShareDBGet(db, name.c_str(), &share) != 0) {
            KESTShareFree(share);
            if (QLIBCErrGet() != QLIB_ERR_SHARE_NOT_FOUND) {
                return -1;
            }
            share = nullptr;
        }
        changed.emplace(key, Share(share, KESTShareFree));
    }
    FILE *in = fopen(KEST_SMB_CONF, "re");
    if (in == nullptr) {
        if (errno == ENOENT) {
            return ReplaceShareConf(db, [db](FILE *out) { return DumpRecords(db->pDb, out); });
        }
        QLIB_LOG(LOG_ERR, "%s:%d open [%s] failed, errno=%d/%m", KEST_SMB_CONF, errno);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    RawShareConf conf;
    int rc = SplitShareConf(in, conf);
    fclose(in);
    if (rc != 0) {
        return -1;
    }
    return ReplaceShareConf(db, [&](FILE *out) { return AroundChange(out, changed).Write(conf); });
}

}  // namespace

int DumpAllRecords(KEST_SHARE_DB *db)
{
    QLIB_ARG_CHECK(nullptr != db, 0, -1);
    QLIB_ARG_CHECK(nullptr != db->pDb, 0, -1);
    // Written from the file as it is, never from pages another change left
    // behind: they would put that change's shares back as they were.
    if (ShareViewBeginChange(db) != 0) {
        return -1;
    }
    bool hadSome = !Unwritten(db).empty();
    int rc = ReplaceShareConf(db, [db](FILE *out) { return DumpRecords(db->pDb, out); });
    if (rc == 0) {
        NoteUnwritten(db, {}, hadSome);
    }
    return rc;
}

int DumpShareChange(KEST_SHARE_DB *db, const std::vector<std::string> &names)
{
    QLIB_ARG_CHECK(nullptr != db, 0, -1);
    QLIB_ARG_CHECK(nullptr != db->pDb, 0, -1);
    if (ShareViewBeginChange(db) != 0) {
        return -1;
    }
    // With the shares an earlier failed write left behind.
    std::vector<std::string> all = Unwritten(db);
    bool hadSome = !all.empty();
    all.insert(all.end(), names.begin(), names.end());
    int rc = DumpSections(db, all);
    NoteUnwritten(db, rc == 0 ? std::vector<std::string>() : all, hadSome);
    return rc;
}

}  // namespace kest::shares::share
