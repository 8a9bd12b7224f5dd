// The flash-cache library as the tests load it (support/stand-ins/flashcache_library.h):
// its configurations and caches live in a state file, a loaded cache has a
// node /dev/mapper/fc-<name of its SSD device> of the cached device's size, every call is
// recorded with its arguments, and the fixture's answers name a call that
// fails and the figures the size functions give.

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_flashcache.h"
#include "path_parts.h"

namespace {

// These three paths must equal those in flashcache_library.cpp, as the files are the only link
// between the tests and this library.
constexpr const char *kState = "/.sandbox/flashcache/state";
constexpr const char *kAnswers = "/.sandbox/flashcache/answers";
constexpr const char *kJournal = "/.sandbox/flashcache/journal";

using Fields = std::vector<std::string>;

// Returns at least one field, so Load can look at f[0] even on an empty line.
Fields Split(const std::string &line)
{
    Fields fields;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
        fields.push_back(line.substr(at, tab - at));
    }
    fields.push_back(line.substr(at));
    return fields;
}

// A file that can't be opened counts as empty, which lets the library start without state or
// answers. getline reuses one buffer for the whole loop, hence the single free at the end.
std::vector<std::string> Lines(const char *path)
{
    std::vector<std::string> lines;
    FILE *in = fopen(path, "re");
    if (in == nullptr) {
        return lines;
    }
    char *line = nullptr;
    size_t size = 0;
    for (ssize_t n; (n = getline(&line, &size, in)) > 0;) {
        // Drops the newline if there is one: "ab" with its newline has n = 3 and keeps 2
        // characters, while a last line without one is kept whole.
        lines.emplace_back(line, static_cast<size_t>(n) - (line[n - 1] == '\n' ? 1 : 0));
    }
    free(line);
    fclose(in);
    return lines;
}

// Reads the file afresh each time, so the tests can change an answer between two calls. Comparing
// with the "=" included stops a key from matching a longer one that begins alike. A missing key
// and an empty value both give "".
std::string Answer(const std::string &key)
{
    for (const std::string &line : Lines(kAnswers)) {
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

// Holds exactly twelve strings, whether Load or FieldsOf filled it, and the other functions index
// 0 to 11 without checking.
struct Conf {
    Fields
        f;  // ssd uuid, ssd dev, raid uuid, dev, space path, mode, s0, s1, s2, name, disks, healthy
};
// The SSD identifies a cache. With loaded at 0 the record remains but the device node is gone, the
// condition between an unload and the next load.
struct Cache {
    std::string device, ssd, below;
    int loaded = 0;
    int mode = 1;
};
// The whole state file in memory. A function works on its own copy, and a change counts once Save
// has written it.
struct State {
    std::vector<Conf> confs;
    std::vector<Cache> caches;
};

// Leaves the tag out of a configuration, so positions are one lower than in the line: the RAID
// uuid, field 3 there, is f[2] here. A line of another shape is skipped and is gone after the next
// Save.
State Load()
{
    State state;
    for (const std::string &line : Lines(kState)) {
        Fields f = Split(line);
        if (f[0] == "conf" && f.size() == 13) {
            state.confs.push_back({Fields(f.begin() + 1, f.end())});
        } else if (f[0] == "cache" && f.size() == 6) {
            state.caches.push_back({f[1], f[2], f[3], atoi(f[4].c_str()), atoi(f[5].c_str())});
        }
    }
    return state;
}

void Save(const State &state)
{
    std::string text;
    for (const Conf &conf : state.confs) {
        text += "conf";
        for (const std::string &field : conf.f) {
            text += "\t" + field;
        }
        text += "\n";
    }
    for (const Cache &cache : state.caches) {
        text += "cache\t" + cache.device + "\t" + cache.ssd + "\t" + cache.below + "\t" +
                std::to_string(cache.loaded) + "\t" + std::to_string(cache.mode) + "\n";
    }
    // Writing a second file and renaming it over the first means a reader finds either the old
    // state or the new one, not a half-written file. If the new file can't be opened, the old
    // state stays.
    std::string fresh = std::string(kState) + ".new";
    FILE *out = fopen(fresh.c_str(), "we");
    if (out != nullptr) {
        fputs(text.c_str(), out);
        fclose(out);
        rename(fresh.c_str(), kState);
    }
}

// Neither a std::string nor "%s" may be given a null pointer, so null becomes a visible word, in
// the journal and in a stored configuration alike.
const char *Text(const char *text)
{
    return text != nullptr ? text : "(null)";
}

// Records the call; true when the fixture asked it to fail.
__attribute__((format(printf, 2, 3))) bool Call(const char *name, const char *format, ...)
{
    // Arguments beyond 1023 characters are cut off in the journal.
    char arguments[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(arguments, sizeof arguments, format, args);
    va_end(args);
    // The record is written before the failure is decided, so a call that is told to fail shows up
    // in the journal too.
    FILE *out = fopen(kJournal, "ae");
    if (out != nullptr) {
        fprintf(out, "%s%s%s\n", name, *arguments != '\0' ? " " : "", arguments);
        fclose(out);
    }
    // With no failing function set the answer is "", which equals no function's name. With
    // "fail=KESTFlashCacheLoad" just that function gets true.
    return Answer("fail") == name;
}

// The copy comes from malloc's heap, which is why the two Free functions release it with free.
char *Dup(const std::string &text)
{
    return strdup(text.c_str());
}

// The order must stay that of Conf::f: ConfigSet stores this list directly, and Matches reads the
// RAID uuid at 2 and the space path at 4.
Fields FieldsOf(const FLASHCACHE_CONF &c)
{
    return {Text(c.szSSDUUID),
            Text(c.szSSDDevPath),
            Text(c.szRaidUUID),
            Text(c.szDevPath),
            Text(c.szSpacePath),
            std::to_string(c.loadMode),
            std::to_string(c.settings[0]),
            std::to_string(c.settings[1]),
            std::to_string(c.settings[2]),
            Text(c.szCacheName),
            Text(c.szSSDDisks),
            std::to_string(c.healthy)};
}

// The caller has already ruled out a null query. A null text matches nothing, and neither does a
// query by cache device, so with such a query a search finds nothing and a delete removes nothing.
bool Matches(const FLASHCACHE_QUERY *query, const Fields &f)
{
    switch (query->kind) {
    case FLASHCACHE_QUERY_RAID_UUID:
        return query->szText != nullptr && f[2] == query->szText;
    case FLASHCACHE_QUERY_SPACE_PATH:
        return query->szSpacePath != nullptr && f[4] == query->szSpacePath;
    default:
        return false;
    }
}

// Runs while the arguments of Call are put together, ahead of the callers' own null checks, so it
// has to cope with null itself.
std::string QueryText(const FLASHCACHE_QUERY *q)
{
    return q == nullptr
               ? "(null)"
               : std::to_string(q->kind) + " " + Text(q->szText) + " " + Text(q->szSpacePath);
}

// Brings the cache of the SSD on the device up: its node, its record.
int Up(const char *ssd, const char *below, char *out, int size, int fresh)
{
    struct stat st;
    // The device below must exist, since its size is needed for the node.
    if (ssd == nullptr || below == nullptr || stat(below, &st) != 0) {
        return -1;
    }
    // Named after its SSD, it keeps its name whatever it is loaded on.
    std::string device = "/dev/mapper/fc-" + kest::base::PathName(ssd);
    State state = Load();
    Cache *cache = nullptr;
    for (Cache &c : state.caches) {
        if (c.ssd == ssd) {
            cache = &c;
        }
    }
    // Creating (fresh) needs an SSD without a record; loading needs one whose cache is not loaded.
    // The other combinations return -1 with nothing changed.
    if (cache == nullptr) {
        if (!fresh) {
            return -1;
        }
        std::string mode = Answer("mode");
        state.caches.push_back({device, ssd, below, 0, mode.empty() ? 1 : atoi(mode.c_str())});
        // Taken after push_back, which may move the elements and leave earlier pointers dangling.
        cache = &state.caches.back();
    } else if (fresh || cache->loaded) {
        return -1;
    }
    mkdir("/dev/mapper", 0755);
    // O_EXCL makes a node that already exists an error. The state hasn't been saved yet, so a
    // failure here leaves the file as it was, without the new record.
    int fd = open(device.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    // A regular file passes its size on, so a below file of 4096 bytes gives a node of 4096; for
    // anything else the node stays empty.
    off_t bytes = S_ISREG(st.st_mode) ? st.st_size : 0;
    int grown = ftruncate(fd, bytes);
    close(fd);
    cache->device = device;
    cache->below = below;
    cache->loaded = 1;
    Save(state);
    // The name is cut to fit and terminated. Without a usable buffer the cache still comes up, and
    // the caller just isn't told its name.
    if (out != nullptr && size > 0) {
        snprintf(out, static_cast<size_t>(size), "%s", device.c_str());
    }
    return grown;
}

uint64_t Figure(const char *key, uint64_t fallback)
{
    std::string value = Answer(key);
    return value.empty() ? fallback : strtoull(value.c_str(), nullptr, 10);
}

}  // namespace

extern "C" {

// Builds a linked list in the order of the state file. The caller owns it and gives it back
// through KESTFlashCacheConfigFree. With no configurations the call succeeds and the list is null.
__attribute__((visibility("default"))) int KESTFlashCacheConfigGet(int flags,
                                                                   FLASHCACHE_CONF **ppList)
{
    if (Call("KESTFlashCacheConfigGet", "%d", flags) || ppList == nullptr) {
        return -1;
    }
    FLASHCACHE_CONF *head = nullptr;
    // tail points at the link to fill next, first head and then the last entry's pNext, so the
    // first entry needs no special case.
    FLASHCACHE_CONF **tail = &head;
    // The loop's reference to confs keeps the temporary State alive until the loop ends.
    for (const Conf &conf : Load().confs) {
        // calloc's zeroes leave pNext null, which ends the list at the last entry.
        auto *c = static_cast<FLASHCACHE_CONF *>(calloc(1, sizeof(FLASHCACHE_CONF)));
        const Fields &f = conf.f;
        c->szSSDUUID = Dup(f[0]);
        c->szSSDDevPath = Dup(f[1]);
        c->szRaidUUID = Dup(f[2]);
        c->szDevPath = Dup(f[3]);
        c->szSpacePath = Dup(f[4]);
        c->loadMode = atoi(f[5].c_str());
        for (int i = 0; i < 3; ++i) {
            c->settings[i] = atoi(f[6 + static_cast<size_t>(i)].c_str());
        }
        c->szCacheName = Dup(f[9]);
        c->szSSDDisks = Dup(f[10]);
        c->healthy = atoi(f[11].c_str());
        *tail = c;
        tail = &c->pNext;
    }
    *ppList = head;
    return 0;
}

__attribute__((visibility("default"))) int KESTFlashCacheConfigFree(FLASHCACHE_CONF *pList)
{
    // Recorded like the others, but the result is ignored: the list is freed even when this
    // function is named as the failing one.
    Call("KESTFlashCacheConfigFree", "%s", "");
    while (pList != nullptr) {
        // The link has to be read before its entry is freed.
        FLASHCACHE_CONF *next = pList->pNext;
        for (char *text :
             {pList->szSSDUUID, pList->szSSDDevPath, pList->szRaidUUID, pList->szDevPath,
              pList->szSpacePath, pList->szCacheName, pList->szSSDDisks}) {
            free(text);
        }
        free(pList);
        pList = next;
    }
    return 0;
}

// Returns 1 for a match, 0 for none and -1 on failure. The entry found still belongs to the
// caller's list and must not be freed by itself; without a match *ppFound is left untouched.
__attribute__((visibility("default"))) int KESTFlashCacheConfSearch(const FLASHCACHE_QUERY *pQuery,
                                                                    FLASHCACHE_CONF *pList,
                                                                    FLASHCACHE_CONF **ppFound)
{
    if (Call("KESTFlashCacheConfSearch", "%s", QueryText(pQuery).c_str()) || pQuery == nullptr ||
        ppFound == nullptr) {
        return -1;
    }
    for (FLASHCACHE_CONF *c = pList; c != nullptr; c = c->pNext) {
        if (Matches(pQuery, FieldsOf(*c))) {
            *ppFound = c;
            return 1;
        }
    }
    return 0;
}

__attribute__((visibility("default"))) int KESTFlashCacheConfigSet(const FLASHCACHE_CONF *pConf)
{
    // A null configuration returns before Call and so leaves no trace in the journal.
    if (pConf == nullptr) {
        return -1;
    }
    Fields fields = FieldsOf(*pConf);
    std::string text;
    for (const std::string &field : fields) {
        text += (text.empty() ? "" : " ") + field;
    }
    // The journal gets the load mode as the caller passed it; the change below affects what is
    // stored.
    if (Call("KESTFlashCacheConfigSet", "%s", text.c_str())) {
        return -1;
    }
    // A configuration is known by the RAID uuid of the space it caches; once
    // its SSD has a cache, the cache is loaded rather than made.
    State state = Load();
    for (const Cache &cache : state.caches) {
        if (cache.ssd == fields[1]) {
            fields[5] = std::to_string(FLASHCACHE_LOAD_EXISTING);
        }
    }
    bool replaced = false;
    for (Conf &conf : state.confs) {
        // A configuration with the same RAID uuid is overwritten in place and keeps its position;
        // a new uuid goes to the end.
        if (conf.f[2] == fields[2]) {
            conf.f = fields;
            replaced = true;
        }
    }
    if (!replaced) {
        state.confs.push_back({fields});
    }
    Save(state);
    return 0;
}

__attribute__((visibility("default"))) int
KESTFlashCacheConfigDelete(const FLASHCACHE_QUERY *pQuery)
{
    if (Call("KESTFlashCacheConfigDelete", "%s", QueryText(pQuery).c_str()) || pQuery == nullptr) {
        return -1;
    }
    State state = Load();
    std::vector<Conf> kept;
    // Deleting is keeping whatever doesn't match, so a query that fits nothing still returns 0.
    for (const Conf &conf : state.confs) {
        if (!Matches(pQuery, conf.f)) {
            kept.push_back(conf);
        }
    }
    state.confs = kept;
    Save(state);
    return 0;
}

// Returns 1 with a statistic the caller must free, or 0 with *ppStat null when no loaded cache has
// that device path. An unloaded cache counts as absent although its record remains.
__attribute__((visibility("default"))) int KESTFlashCacheStatGet(const FLASHCACHE_QUERY *pQuery,
                                                                 FLASHCACHE_STAT **ppStat)
{
    if (Call("KESTFlashCacheStatGet", "%s", QueryText(pQuery).c_str()) || pQuery == nullptr ||
        ppStat == nullptr) {
        return -1;
    }
    *ppStat = nullptr;
    if (pQuery->kind != FLASHCACHE_QUERY_CACHE_DEV || pQuery->szText == nullptr) {
        return 0;
    }
    for (const Cache &cache : Load().caches) {
        if (cache.loaded && cache.device == pQuery->szText) {
            auto *stat = static_cast<FLASHCACHE_STAT *>(calloc(1, sizeof(FLASHCACHE_STAT)));
            stat->szSSDDevPath = Dup(cache.ssd);
            stat->szCacheDevPath = Dup(cache.device);
            stat->mode = cache.mode;
            *ppStat = stat;
            return 1;
        }
    }
    return 0;
}

__attribute__((visibility("default"))) int KESTFlashCacheStatFree(FLASHCACHE_STAT **ppStat)
{
    Call("KESTFlashCacheStatFree", "%s", "");
    // Clearing the caller's pointer after the release makes a second call with it harmless, as it
    // then finds null.
    if (ppStat != nullptr && *ppStat != nullptr) {
        free((*ppStat)->szSSDDevPath);
        free((*ppStat)->szCacheDevPath);
        free(*ppStat);
        *ppStat = nullptr;
    }
    return 0;
}

// Refuses an SSD that already has a cache record, loaded or not; such a cache goes through
// KESTFlashCacheLoad, or is destroyed first.
__attribute__((visibility("default"))) int KESTFlashCacheCreate(const FLASHCACHE_CREATE *pCreate,
                                                                char *szOut, int cbOut)
{
    if (pCreate == nullptr) {
        Call("KESTFlashCacheCreate", "(null)");
        return -1;
    }
    if (Call("KESTFlashCacheCreate", "%s %s %d %d %" PRIu64 " %d %d %d %d %d",
             Text(pCreate->szSSDDevPath), Text(pCreate->szDevPath), pCreate->reserved[0],
             pCreate->reserved[1], pCreate->cacheSizeKB, pCreate->loadMode, pCreate->settings[0],
             pCreate->settings[1], pCreate->settings[2], cbOut)) {
        return -1;
    }
    return Up(pCreate->szSSDDevPath, pCreate->szDevPath, szOut, cbOut, 1);
}

// Needs a record from an earlier create that is now unloaded. The device below may differ from
// last time and replaces the recorded one.
__attribute__((visibility("default"))) int
KESTFlashCacheLoad(const char *szSSDDevPath, const char *szDevPath, char *szOut, int cbOut)
{
    if (Call("KESTFlashCacheLoad", "%s %s %d", Text(szSSDDevPath), Text(szDevPath), cbOut)) {
        return -1;
    }
    return Up(szSSDDevPath, szDevPath, szOut, cbOut, 0);
}

// Removes the node but keeps the record, so the cache can be loaded again. An unknown path or a
// cache already unloaded gives -1.
__attribute__((visibility("default"))) int KESTFlashCacheUnload(const char *szCacheDevPath)
{
    if (Call("KESTFlashCacheUnload", "%s", Text(szCacheDevPath)) || szCacheDevPath == nullptr) {
        return -1;
    }
    State state = Load();
    for (Cache &cache : state.caches) {
        if (cache.loaded && cache.device == szCacheDevPath) {
            cache.loaded = 0;
            unlink(cache.device.c_str());
            Save(state);
            return 0;
        }
    }
    return -1;
}

// Forgets the cache of this SSD, which has to be unloaded first.
__attribute__((visibility("default"))) int KESTFlashCacheDestroy(const char *szSSDDevPath)
{
    if (Call("KESTFlashCacheDestroy", "%s", Text(szSSDDevPath)) || szSSDDevPath == nullptr) {
        return -1;
    }
    State state = Load();
    std::vector<Cache> kept;
    for (const Cache &cache : state.caches) {
        if (cache.ssd != szSSDDevPath) {
            kept.push_back(cache);
        } else if (cache.loaded) {
            // Returning here leaves the state file as it was, since the list so far is just a
            // local copy.
            return -1;
        }
    }
    // Equal sizes mean nothing was left out, so the SSD had no cache to destroy.
    if (kept.size() == state.caches.size()) {
        return -1;
    }
    state.caches = kept;
    Save(state);
    return 0;
}

// Has no effect on the state; the journal entry is its whole outcome besides the result.
__attribute__((visibility("default"))) int
KESTFlashCacheDoSysctls(int sysctl, int value, const char *szSSDDevPath, const char *szDevPath)
{
    return Call("KESTFlashCacheDoSysctls", "%d %d %s %s", sysctl, value, Text(szSSDDevPath),
                Text(szDevPath))
               ? -1
               : 0;
}

// Without a "count" answer the size is sixteen times the memory: 1048576 bytes give 16777216. The
// block size and flags are recorded but don't enter the result.
__attribute__((visibility("default"))) int
KESTFlashCacheCountByMemSize(uint64_t memBytes, uint64_t blockBytes, int flags, uint64_t *pSize)
{
    if (Call("KESTFlashCacheCountByMemSize", "%" PRIu64 " %" PRIu64 " %d", memBytes, blockBytes,
             flags) ||
        pSize == nullptr) {
        return -1;
    }
    *pSize = Figure("count", memBytes * 16);
    return 0;
}

// Gives the "total" answer, or 0 if there is none, whatever the caches in the state file.
__attribute__((visibility("default"))) int KESTFlashCacheCacheSizeGet(int flags, uint64_t *pSize)
{
    if (Call("KESTFlashCacheCacheSizeGet", "%d", flags) || pSize == nullptr) {
        return -1;
    }
    *pSize = Figure("total", 0);
    return 0;
}

}  // extern "C"
