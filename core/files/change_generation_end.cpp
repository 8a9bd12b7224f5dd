#include "change_generation.h"

#include <sys/stat.h>

#include "change_record.h"

namespace kest::core {

bool ChangeGenerationEnd(unsigned bit, const char *path, const ChangeGeneration &mark,
                         ChangeGeneration *told)
{
    bool own = false;
    ChangeGeneration done;
    const bool written = ChangeRecordUpdate(bit, path, [&](ChangeGeneration &record, bool had) {
        own = had && record.epoch == mark.epoch && record.count == mark.count;
        if (had && !own && record.Changing()) {
            return;  // a change begun since tells the file once it is done
        }
        // Done since another change was: a count no reader kept, so that
        // what the file holds now is never taken for what that one left.
        record.count += own ? 1 : 2;
        // What the name holds now, whoever put it there: a reader that finds
        // another file there cannot prove anything from this record.
        struct stat named;
        record.file = lstat(path, &named) == 0 ? StampOf(named) : FileStamp();
        done = record;
    });
    if (told != nullptr) {
        *told = written && own ? done : ChangeGeneration();
    }
    return written;
}

}  // namespace kest::core
