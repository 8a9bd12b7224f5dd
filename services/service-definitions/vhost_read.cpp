/*
 * Turns one virtual-host file into records on the caller's list, line by line. The state between
 * lines is the record being built: an opening tag allocates it, ServerName and DocumentRoot fill
 * it, and the closing tag links it or throws it away. Tags that nest or close nothing, and names
 * or roots outside a section, end the read with false. Lines of other kinds are ignored, and a
 * section still open at the end of the file is dropped.
 */
#include "vhost_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <syslog.h>

#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_str.h"
#include "text_lines.h"

namespace {

// The text after the last blank, or after the last tab when there is no blank.
const char *LastWord(const char *line)
{
    const char *at = strrchr(line, ' ');
    if (at == nullptr) {
        at = strrchr(line, '\t');
    }
    // Without a blank or tab the result is the empty text at the line's end, not null, so the
    // caller can build a string from it.
    return at != nullptr ? at + 1 : line + strlen(line);
}

// The line number is passed in because __LINE__ in here would name this helper and not the check
// that failed.
bool WrongFormat(int line)
{
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    QLIBCLog(LOG_ERR, "%s:%d VHost wrong format![0x%04X %s:%d]", QLIB_SOURCE_FILE, line,
             QLIB_ERR_ARGS);
    return false;
}

bool OutsideRecord(int line, const char *text)
{
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    QLIBCLog(LOG_ERR,
             "%s:%d VHost wrong format: section not start with <VirtualHost>, line=%s" QLIB_ERR_FMT,
             QLIB_SOURCE_FILE, line, text, QLIB_ERR_ARGS);
    return false;
}

// Records come from calloc and KESTVHostInfoListFree ends them with free, so the owner in here has
// to use free and not delete.
struct FreeRecord {
    void operator()(KEST_VHOST_INFO *record) const { free(record); }
};

}  // namespace

namespace kest::services {

bool VHostFileRead(const char *path, int type, KEST_VHOST_INFO ***tail, int *count)
{
    FILE *file = fopen(path, "re");
    if (file == nullptr) {
        return true;
    }
    std::unique_ptr<KEST_VHOST_INFO, FreeRecord> record;
    bool dropped = false;  // it serves "*"
    bool ok = true;
    char *line = nullptr;
    size_t size = 0;
    while (ok && getline(&line, &size, file) >= 0) {
        QLIBCStrTrimSpace(line, nullptr);
        if (line[0] == '\0' || line[0] == '#' || kest::core::StartsWith(line, "Listen") ||
            kest::core::StartsWith(line, "NameVirtualHost")) {
            continue;
        }
        if (kest::core::StartsWith(line, "<VirtualHost")) {
            if (record) {
                ok = WrongFormat(__LINE__);
                break;
            }
            // Zeroed memory matters: the closing tag takes empty texts as "not given", and a null
            // next ends the list.
            record.reset(static_cast<KEST_VHOST_INFO *>(calloc(1, sizeof(KEST_VHOST_INFO))));
            if (!record) {
                QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
                ok = false;
                break;
            }
            record->type = type;
            // In "<VirtualHost *:8080>" atoi reads "8080>" and stops at the bracket, giving 8080.
            // Without a colon the port is 0.
            const char *colon = strrchr(line, ':');
            record->port = colon != nullptr ? atoi(colon + 1) : 0;
            dropped = false;
        } else if (kest::core::StartsWith(line, "ServerName")) {
            if (!record) {
                ok = OutsideRecord(__LINE__, line);
                break;
            }
            std::string name = LastWord(line);
            // "shop:8080" becomes "shop"; without a colon rfind gives npos and the whole name
            // stays.
            name = name.substr(0, name.rfind(':'));
            // Once set this holds for the rest of the section, so a later ServerName does not
            // bring the host back.
            dropped = dropped || name[0] == '*';
            snprintf(record->server_name, sizeof record->server_name, "%s", name.c_str());
        } else if (kest::core::StartsWith(line, "DocumentRoot")) {
            if (!record) {
                ok = OutsideRecord(__LINE__, line);
                break;
            }
            // Takes all the text after the keyword instead of the last word, so a path with blanks
            // in it stays whole.
            std::string root = line + strlen("DocumentRoot");
            // Trimmed in place: the text ends at its new end.
            QLIBCStrTrimSpace(&root[0], nullptr);
            root.resize(strlen(root.c_str()));
            if (root.find('/') == std::string::npos) {
                QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
                QLIB_LOG(LOG_ERR,
                         "%s:%d The format of virtual host configure file[%s] is wrong!! szBuf=%s",
                         path, line);
                ok = false;
                break;
            }
            snprintf(record->doc_root_name, sizeof record->doc_root_name, "%s",
                     kest::base::PathName(root).c_str());
        } else if (kest::core::StartsWith(line, "</VirtualHost>")) {
            if (!record) {
                ok = WrongFormat(__LINE__);
                break;
            }
            // A host that lacks a name or a root is left out without an error. For a complete one
            // the list takes ownership, and *tail moves to its next field, where the following
            // host goes, even one from another file.
            if (!dropped && record->server_name[0] != '\0' && record->doc_root_name[0] != '\0') {
                **tail = record.release();
                *tail = &(**tail)->next;
                ++*count;
            }
            // Frees a host that was left out and does nothing after release; either way the next
            // opening tag finds no open record.
            record.reset();
        }
    }
    free(line);
    fclose(file);
    return ok;
}

}  // namespace kest::services
