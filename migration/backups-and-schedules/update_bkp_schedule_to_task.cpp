/*
 * Hands each section of four backup config files to BkpScheduleToTask, with its command line, file
 * and task type. Three kinds have a fixed type; for LUN backups it is chosen per section from the
 * task's own config. One section list serves all the files in turn.
 */
#include <cstring>
#include <initializer_list>

#include "backup_kinds.h"
#include "kest_lunbkp.h"
#include "kest_schedule.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_szlist.h"
#include "sz_owners.h"

namespace {

namespace migration = kest::migration;

// The sections of a file in file order; none when the file is missing.
int Sections(const char *szFile, kest::core::SzListPtr *sections)
{
    // The caller passes the same list for each file, so the previous file's names must go first,
    // even when this file is missing.
    QLIBCSzListClear(sections->get());
    if (QLIBCFileExist(szFile) != 1) {
        return 0;
    }
    return QLIBCFileEnumSection(szFile, kest::base::Out(*sections));
}

void Move(const migration::BackupKind &kind, const char *szSection, int type)
{
    char command[KEST_SCHEDULE_COMMAND_SIZE];
    // A section whose command cannot be built is left out without a log line.
    if (migration::BackupCommand(kind.format, kind.tool, szSection, command, sizeof command)) {
        BkpScheduleToTask(command, kind.file, szSection, type);
    }
}

}  // namespace

int UpdateBkpScheduleToTask(void)
{
    kest::core::SzListPtr sections(QLIBCSzListAlloc(1024));
    if (sections == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Out of memory");
        return -1;
    }
    for (const migration::BackupKind &kind :
         {migration::kLocalBackup, migration::kNetBackup, migration::kS3Backup}) {
        int count = Sections(kind.file, &sections);
        for (int i = 0; i < count; ++i) {
            Move(kind, QLIBCSzListItem(sections.get(), i), kind.taskType);
        }
    }
    int count = Sections(migration::kLunBackup.file, &sections);
    for (int i = 0; i < count; ++i) {
        const char *section = QLIBCSzListItem(sections.get(), i);
        KEST_LUNBKP_TASK task;
        memset(&task, 0, sizeof task);
        if (KESTLunBkpTaskConfigGet(section, &task) <= 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get task config, task = %s", section);
            continue;
        }
        // Local means neither an address nor a server name is set; either one alone makes it a
        // network task.
        bool local = task.szIP[0] == '\0' && task.szServer[0] == '\0';
        Move(migration::kLunBackup, section,
             local ? migration::kLunBackup.taskType : migration::kNetLunTaskType);
    }
    return 0;
}
