#include "change_generation.h"

#include "change_record.h"

namespace kest::core {

bool ChangeGenerationBegin(unsigned bit, const char *path, ChangeGeneration *mark,
                           ChangeGeneration *before)
{
    ChangeGeneration was;
    ChangeGeneration begun;
    const bool told = ChangeRecordUpdate(bit, path, [&](ChangeGeneration &record, bool had) {
        if (had) {
            was = record;
        }
        // Past a count left odd (its writer died, or is still at work), so
        // that this change is never taken for that one.
        record.count += record.Changing() ? 2 : 1;
        begun = record;
    });
    if (!told) {
        return false;
    }
    *mark = begun;
    if (before != nullptr) {
        *before = was;
    }
    return true;
}

}  // namespace kest::core
