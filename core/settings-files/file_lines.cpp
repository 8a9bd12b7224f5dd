#include "file_lines.h"
#include "err_keeper.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace kest::core {

bool PairSplitter::Ready() const
{
    if (list_ == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

bool PairSplitter::Split(const char *line)
{
    QLIBCSzListClear(list_);
    // A line that is no pair is skipped by every caller: the code the split
    // sets for it is not theirs to report.
    ErrKeeper keeper;
    return QLIBCStrSepPair(line, &list_) == 0;
}

long FindMatchingLine(FILE *in, const char *pattern, int flags)
{
    long match = 0;
    bool toTheEnd = true;  // false once the first match, all that is wanted, is met
    LineReader line;
    for (long number = 1; toTheEnd && line.Next(in); ++number) {
        if (QLIBCFileLineMatch(line.Text().c_str(), pattern, flags)) {
            match = number;
            toTheEnd = (flags & QLIB_FILE_MATCH_LAST) != 0;
        }
    }
    if (toTheEnd && StoppedShort(in)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (match == 0) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return 0;
    }
    rewind(in);
    return match;
}

int CheckHashPairs(const QLIBSZHASH *hash, EmptyKeys empty)
{
    for (int slot = 0; slot < QLIBCSzHashSlotCount(hash); ++slot) {
        const char *key = QLIBCSzHashSlotKey(hash, slot);
        if (key == nullptr || (key[0] == '\0' && empty == EmptyKeys::kPassedOver)) {
            continue;
        }
        if (!IsWritableKey(key) || HasLineBreak(QLIBCSzHashSlotValue(hash, slot))) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    return 0;
}

}  // namespace kest::core
