/*
 * Converts an identify field to trimmed, terminated text by swapping each byte pair, then cutting
 * whitespace from both ends.
 */
#include <cctype>
#include <cstring>

#include "kest_smart.h"

void KESTSmartctlIdentifyStringGet(char *szOut, const unsigned char *pField, int length)
{
    if (szOut == nullptr) {
        return;
    }
    szOut[0] = '\0';
    if (pField == nullptr || length <= 0) {
        return;
    }
    // The clamp keeps text in bounds; szOut needs room for the clamped length plus the terminator.
    if (length > KEST_IDENTIFY_TEXT_MAX) {
        length = KEST_IDENTIFY_TEXT_MAX;
    }
    char text[KEST_IDENTIFY_TEXT_MAX + 1];
    // Each 16-bit word holds its two characters high byte first.
    for (int i = 0; i < length; i += 2) {
        if (i + 1 < length) {
            text[i] = static_cast<char>(pField[i + 1]);
            text[i + 1] = static_cast<char>(pField[i]);
        } else {
            text[i] = static_cast<char>(pField[i]);
        }
    }
    // Bytes 'B', 'A', ' ', 'C' are "ABC " after the swap and "ABC" after trimming; all blanks
    // leave an empty string.
    int end = length;
    while (end > 0 && isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    int start = 0;
    while (start < end && isspace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    memcpy(szOut, text + start, static_cast<size_t>(end - start));
    szOut[end - start] = '\0';
}
