/*
 * Hands out the collation locale once it is found among the supported ones. A match is remembered
 * and later calls skip the search unless force is set.
 */
#include <cstring>

#include "qlib_err.h"
#include "qlib_unicode.h"

namespace {

// Nothing in the system changes the locale; the empty text is the root collation.
char collationLocale[32] = "";
bool localeChecked = false;

const char *const supportedLocales[] = {
    "",      "de_DE", "en_US", "es_ES",      "fr_FR",        "it_IT",
    "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE",
};

}  // namespace

int QLIBIUnicodeGetLocale(int force, const char **ppszLocale)
{
    QLIB_ARG_CHECK(NULL != ppszLocale, 0, -1);
    *ppszLocale = collationLocale;
    if (localeChecked && !force) {
        return 1;
    }
    for (const char *supported : supportedLocales) {
        if (strcmp(collationLocale, supported) == 0) {
            localeChecked = true;
            return 1;
        }
    }
    // A failure is not remembered, so the next call searches again; *ppszLocale is set even then.
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
