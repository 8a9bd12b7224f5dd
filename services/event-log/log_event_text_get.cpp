#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kest_log.h"
#include "path_name.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"

namespace {

// The texts of every section loaded so far, keyed by the id alone: a process
// that asks for two languages keeps whichever loaded a section first. Lives
// as long as the process.
PQLIBSZHASH textCache = nullptr;

// The cached template of the key, loading its section on a miss: null when
// the event has none (a missing key is cached as empty, so that the file is
// read for it only once).
const char *CachedTemplate(const char *path, const char *section, const char *key)
{
    if (textCache != nullptr) {
        const char *cached = QLIBCSzHashGetValue(textCache, key);
        if (cached != nullptr) {
            return cached;
        }
    }
    if (textCache == nullptr) {
        textCache = QLIBCSzHashAlloc(2048);
        if (textCache == nullptr) {
            QLIBCLog(LOG_ERR, "malloc event hash failed");
            return nullptr;
        }
    }
    if (QLIBCFileGetSection(path, section, &textCache) <= 0) {
        QLIBCLog(LOG_ERR, "section %s not found in %s", section, path);
        return nullptr;
    }
    const char *loaded = QLIBCSzHashGetValue(textCache, key);
    if (loaded == nullptr) {
        QLIBCSzHashSetValue(&textCache, key, "");
        QLIBCLog(LOG_ERR, "event %s not found in %s", key, path);
    }
    return loaded;
}

}  // namespace

char *KESTLogEventTextGet(uint32_t id, const char *szLang, const char *szArg1, const char *szArg2,
                          const char *szArg3, const char *szArg4)
{
    char path[128];
    // The language names one folder of the texts, whole: what the path
    // leaves it.
    const size_t room = sizeof path - 1 - strlen(KEST_LOG_TEXTS_DIR "/events");
    if (!kest::core::CheckPathComponent(szLang, room, QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        return nullptr;
    }
    int cch = snprintf(path, sizeof path, KEST_LOG_TEXTS_DIR "%s/events", szLang);
    if (cch < 0 || cch >= static_cast<int>(sizeof path)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    char key[9];
    char section[9];
    snprintf(key, sizeof key, "%X", id);
    snprintf(section, sizeof section, "%X", id & 0xFFF00000u);

    const char *found = CachedTemplate(path, section, key);
    if (found == nullptr || found[0] == '\0') {
        return nullptr;
    }
    // The cache may move when a later lookup grows it: work on a copy.
    const std::string text = found;
    const char *args[4] = {szArg1, szArg2, szArg3, szArg4};
    size_t cbResult = text.size() + 1;
    for (const char *arg : args) {
        cbResult += arg != nullptr ? strlen(arg) : 0;
    }
    char *result = static_cast<char *>(calloc(1, cbResult));
    if (result == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    size_t used = 0;
    for (size_t i = 0; i < text.size() && used + 1 < cbResult; ++i) {
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const char *arg = nullptr;
        if (text[i] == '@' && next >= '1' && next <= '4') {
            arg = args[next - '1'];
        }
        if (arg != nullptr && arg[0] != '\0') {
            size_t cbArg = strlen(arg);
            memcpy(result + used, arg, cbArg);
            used += cbArg;
            ++i;
        } else {
            result[used++] = text[i];
        }
    }
    return result;
}
