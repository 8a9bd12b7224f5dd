#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cksum_fields.h"
#include "cksum_output.h"
#include "file_trust.h"
#include "unique_fd.h"
#include "updt_cksum_list.h"

namespace updt::cksum {

int CheckOutputAt(int fd, const char *crc, const char *size)
{
    // The first line as a 512-byte line buffer takes it.
    char line[kLineBuffer];
    size_t length = 0;
    while (length < sizeof line - 1) {
        ssize_t got =
            pread(fd, line + length, sizeof line - 1 - length, static_cast<off_t>(length));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        length += static_cast<size_t>(got);
    }
    line[length] = '\0';
    if (char *end = static_cast<char *>(memchr(line, '\n', length))) {
        end[1] = '\0';
    }
    if (length == 0 || line[0] == '\n' || crc == nullptr || size == nullptr) {
        return KEST_CKSUM_ERR_MISMATCH;
    }
    // Both words are compared as text: "010" is not the size cksum prints as "10".
    const char *cursor = line;
    std::string printedCrc, printedSize;
    NextField(cursor, kNumberField, printedCrc);
    NextField(cursor, kNumberField, printedSize);
    return printedCrc == crc && printedSize == size ? 0 : KEST_CKSUM_ERR_MISMATCH;
}

}  // namespace updt::cksum

int KESTCksumOutputCheck(const char *crc, const char *size)
{
    // Only root's own output counts: what anyone else laid there is no sum.
    kest::base::UniqueFd output(kest::core::OpenSharedRead(KEST_CKSUM_OUTPUT));
    if (!output.Valid()) {
        return KEST_CKSUM_ERR_OPEN;
    }
    return updt::cksum::CheckOutputAt(output.Get(), crc, size);
}
