// The LUN-backup task file as the backup tool or a user left it: the input
// is the file, then (after a NUL byte) the task's section name. The section
// is read as the task reader reads it; every text of the record stays within
// its field, whatever length the file's values have.

#include <cstring>
#include <string>
#include <vector>

#include "lun-backup/lun_bkp_task_fill.h"
#include "fuzz_support.h"
#include "qlib_file.h"
#include "qlib_szhash.h"

namespace {

template <size_t N>
bool Bounded(const char (&field)[N])
{
    return memchr(field, '\0', N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> fields = kest::fuzz::Fields(data, size, 2);
    const std::string file = kest::fuzz::ScratchDir() + "/lunbkptask.conf";
    kest::fuzz::WriteFile(file, fields[0]);
    PQLIBSZHASH pairs = QLIBCSzHashAlloc(1024);
    KEST_FUZZ_CHECK(pairs != nullptr);
    if (QLIBCFileGetSection(file.c_str(), fields[1].c_str(), &pairs) > 0) {
        // Unterminated texts, so that one left so shows.
        KEST_LUNBKP_TASK task;
        memset(&task, 'x', sizeof task);
        kest::services::LunBkpTaskFill(&task, pairs);
        KEST_FUZZ_CHECK(Bounded(task.szLunName) ||
                        QLIBCSzHashGetValue(pairs, "lunname") == nullptr);
        KEST_FUZZ_CHECK(Bounded(task.szFullPath) ||
                        QLIBCSzHashGetValue(pairs, "full_path") == nullptr);
        KEST_FUZZ_CHECK(Bounded(task.szBackupUser) ||
                        QLIBCSzHashGetValue(pairs, "backup_user") == nullptr);
        KEST_FUZZ_CHECK(Bounded(task.szLastBkpTime) ||
                        QLIBCSzHashGetValue(pairs, "last_bkp_time") == nullptr);
        KEST_FUZZ_CHECK(Bounded(task.szServer) ||
                        QLIBCSzHashGetValue(pairs, "bkp_server") == nullptr);
        KEST_FUZZ_CHECK(Bounded(task.szIP) || QLIBCSzHashGetValue(pairs, "bkp_ip") == nullptr);
        KEST_FUZZ_CHECK(Bounded(task.szServerPasswd) ||
                        QLIBCSzHashGetValue(pairs, "server_passwd") == nullptr);
        KEST_FUZZ_CHECK(task.destType >= KEST_LUNBKP_DEST_UNKNOWN &&
                        task.destType <= KEST_LUNBKP_DEST_EXTERNAL);
    }
    QLIBCSzHashFree(pairs);
    return 0;
}
