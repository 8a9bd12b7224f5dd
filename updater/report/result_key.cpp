/*
 * Turns the shared code list into switch cases, so a duplicate code does not compile.
 */
#include "updt_report.h"

const char *UPDTResultKey(int code)
{
    switch (code) {
#define X(name, value, key) \
    case value:             \
        return key;
#include "updt_result_codes.h"
#undef X
    }
    return nullptr;
}
