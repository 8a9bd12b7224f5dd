/*
 * Splits a text and pushes its fields onto a list. All fields exist before the first push, so
 * running out of memory while splitting leaves the list unchanged.
 */
#include "push_fields.h"

#include <new>
#include <string>
#include <vector>

#include "qlib_err.h"

namespace kest::core {

int PushFields(const char *text, const char *seps, PQLIBSZLIST *ppList, EmptyFields empty)
{
    std::vector<std::string> fields;
    try {
        fields = Split(text, seps, empty);
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int pushed = 0;
    for (const std::string &field : fields) {
        if (QLIBCSzListPush(ppList, field.c_str()) < 0) {
            return -1;
        }
        ++pushed;
    }
    return pushed;
}

}  // namespace kest::core
