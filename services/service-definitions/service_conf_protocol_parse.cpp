/*
 * Turns a comma-separated protocol text into bits, ignoring case and blanks. The caller's text is
 * trimmed, lowered and tokenized in place. One unknown word fails the whole text with -1.
 */
#include <cstring>

#include "kest_service_conf.h"
#include "qlib_str.h"
#include "service_conf_text.h"

int KESTServiceConfProtocolParse(char *szText)
{
    const int both = KEST_SERVICE_PROTO_TCP | KEST_SERVICE_PROTO_UDP;
    if (szText == nullptr || QLIBCStrTrimSpace(szText, nullptr) <= 0) {
        return both;
    }
    QLIBCStrCaseLower(szText, 0, nullptr, 0);
    int bits = 0;
    char *cursor = szText;
    for (char *item = QLIBCStrTokNext(&cursor, ","); item != nullptr;
         item = QLIBCStrTokNext(&cursor, ",")) {
        std::string word = kest::services::Trimmed(item);
        if (word == "tcp") {
            bits |= KEST_SERVICE_PROTO_TCP;
        } else if (word == "udp") {
            bits |= KEST_SERVICE_PROTO_UDP;
        } else if (!word.empty()) {
            return -1;
        }
    }
    // A text of nothing but commas and blanks names no protocol and means both, as an empty one
    // does.
    return bits != 0 ? bits : both;
}
