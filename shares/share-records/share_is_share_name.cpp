#include <cstring>
#include <strings.h>

#include "kest_share.h"
#include "path_name.h"
#include "qlib_unicode.h"

namespace {

bool AllowedByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '.' || c == '-' || c == '_' || c >= 0x80;
}

// Names that smb.conf would read as something other than a share: "." and
// "..", and the reserved sections, which a share section named so would turn
// into at the next build ("homes" is a share of its own).
bool Reserved(const char *name, size_t length)
{
    switch (length) {
    case 1:
        return strcmp(name, ".") == 0;
    case 2:
        return strcmp(name, "..") == 0;
    case 4:
        return strcasecmp(name, "home") == 0;
    case 6:
        return strcasecmp(name, "global") == 0;
    case 8:
        return strcasecmp(name, "printers") == 0;
    default:
        return false;
    }
}

}  // namespace

int BlQLIBIsShareName(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    size_t length = strlen(szName);
    // A share's name names its folder and its key files.
    if (!kest::core::IsPathComponent(std::string_view(szName, length))) {
        return 0;
    }
    // A name of ASCII alone has a character a byte; any other is counted
    // (and checked for UTF-8) by the library.
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) {
        ascii = static_cast<unsigned char>(szName[i]) < 0x80;
    }
    int chars = ascii ? (length <= KEST_SHARE_NAME_CHARS ? static_cast<int>(length)
                                                         : KEST_SHARE_NAME_CHARS + 1)
                      : QLIBCUnicodeUTF8StrCountChar(szName);
    if (chars < 0 || chars > KEST_SHARE_NAME_CHARS) {
        return 0;
    }
    if (szName[0] == '-' || szName[0] == ' ' || szName[length - 1] == ' ') {
        return 0;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!AllowedByte(static_cast<unsigned char>(szName[i]))) {
            return 0;
        }
    }
    return Reserved(szName, length) ? 0 : 1;
}
