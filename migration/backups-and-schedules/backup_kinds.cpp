/*
 * Builds the command line of a backup from its section name, in two steps that the caller joins.
 * The name is first checked for characters that would not stay plain text between double quotes,
 * then formatted with the tool's path into the caller's buffer. BackupCommand does not repeat the
 * check, so the order matters.
 */
#include "backup_kinds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "migration_log.h"

namespace kest::migration {

namespace {

bool Unsafe(unsigned char c)
{
    // Bytes from 0x80 up pass, so UTF-8 names are accepted.
    return c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '$' || c == '`';
}

}  // namespace

bool BackupNameFitsCommand(const char *szName)
{
    // The loop runs on after a bad character so that the log shows the whole name.
    bool fits = true;
    std::string shown;
    for (const char *p = szName; *p != '\0'; ++p) {
        fits = fits && !Unsafe(static_cast<unsigned char>(*p));
        // Control characters of the name stay out of the log line too.
        shown += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p;
    }
    if (!fits) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Backup task [%s] is not put into a command: skipped",
                      shown.c_str());
    }
    return fits;
}

bool BackupCommand(const char *szFormat, const char *szTool, const char *szName, char *szCommand,
                   size_t cbCommand)
{
    szCommand[0] = '\0';
    // Only the formats of the kinds come here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = snprintf(szCommand, cbCommand, szFormat, szTool, szName);
#pragma GCC diagnostic pop
    // snprintf returns the length without the NUL, so a length equal to cbCommand is already cut.
    if (length < 0 || static_cast<size_t>(length) >= cbCommand) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Backup task [%s] makes too long a command: skipped", szName);
        szCommand[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace kest::migration
