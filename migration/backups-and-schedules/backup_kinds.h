#ifndef KEST_MIGRATION_BACKUP_KINDS_H
#define KEST_MIGRATION_BACKUP_KINDS_H

// The four kinds of backup: each keeps one section per backup in its own file
// and is run by its tool with the section's name in a command line.

#include <cstddef>

namespace kest::migration {

struct BackupKind {
    const char *file;
    const char *tool;
    const char *format;  // of the command: the tool, then the section name
    int taskType;        // the LUN kind: 3 for a local LUN, 4 for a network one
};

constexpr BackupKind kLocalBackup = {"/etc/kestlocalbkp.conf", "/usr/kest/bin/kestlocalbkp",
                                     "%s -a \"%s\"", 0};
constexpr BackupKind kNetBackup = {"/etc/kestnetbkp.conf", "/usr/kest/bin/kestnetbkp",
                                   "%s -a \"%s\"", 1};
constexpr BackupKind kS3Backup = {"/etc/kestnetbkps3.conf", "/usr/kest/bin/kestnetbkps3",
                                  "%s --s3add \"%s\"", 2};
constexpr BackupKind kLunBackup = {"/usr/kest/etc/lunbkp/lunbkptask.conf",
                                   "/usr/kest/bin/kestlunbkp", "%s --eq \"%s\"", 3};
constexpr int kNetLunTaskType = 4;

// A section name goes between double quotes into a command that root runs;
// one holding a character that the shell reads there (", \, $, `) or a
// control character never does. False (logged) for such a name.
bool BackupNameFitsCommand(const char *szName);

// The command of a section from a kind's format and tool (the name checked
// first by the caller); false (logged, the buffer empty) when it does not fit
// the buffer.
bool BackupCommand(const char *szFormat, const char *szTool, const char *szName, char *szCommand,
                   size_t cbCommand);

}  // namespace kest::migration

#endif
