#include <cstdio>
#include <string>

#include "cksum_fields.h"
#include "updt_cksum_list.h"

using namespace updt::cksum;

int KESTCksumOutputCheck(const char *crc, const char *size)
{
    FILE *output = fopen(KEST_CKSUM_OUTPUT, "r");
    if (output == nullptr) {
        return KEST_CKSUM_ERR_OPEN;
    }
    char line[kLineBuffer];
    bool read = fgets(line, sizeof line, output) != nullptr;
    fclose(output);
    if (!read || line[0] == '\n' || crc == nullptr || size == nullptr) {
        return KEST_CKSUM_ERR_MISMATCH;
    }
    // Both words are compared as text: "010" is not the size cksum prints as "10".
    const char *cursor = line;
    std::string printedCrc, printedSize;
    NextField(cursor, kNumberField, printedCrc);
    NextField(cursor, kNumberField, printedSize);
    return printedCrc == crc && printedSize == size ? 0 : KEST_CKSUM_ERR_MISMATCH;
}
