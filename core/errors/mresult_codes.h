#ifndef KEST_CORE_MRESULT_CODES_H
#define KEST_CORE_MRESULT_CODES_H

#include "qlib_mresult.h"

namespace kest::core {

inline int *MResultCodes(QLIBMRESULT *record)
{
    return reinterpret_cast<int *>(record + 1);
}

// Bytes a record of count items asks for.
constexpr int MResultBytes(int count)
{
    return count * 4 + 16;
}

}  // namespace kest::core

#endif
