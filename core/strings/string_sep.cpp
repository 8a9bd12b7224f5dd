/*
 * Pushes the fields between separators onto an existing list, empty ones included, once the
 * arguments have passed their checks.
 */
#include "qlib_err.h"
#include "qlib_str.h"
#include "push_fields.h"

int QLIBCStrSep(const char *text, const char *seps, PQLIBSZLIST *ppList)
{
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    QLIB_ARG_CHECK(NULL != seps, 0, -1);
    QLIB_ARG_CHECK(NULL != ppList && NULL != *ppList, 0, -1);
    return kest::core::PushFields(text, seps, ppList, kest::core::EmptyFields::kKeep);
}
