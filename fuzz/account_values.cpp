// Values of the user database as another process or an older version left
// them: a passwd and a shadow line, unpacked into the records callers use.
// What unpacks must hold exactly the fields of the line, its texts pointing
// into the block the call returns.

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <shadow.h>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kest_user.h"
#include "text_lines.h"

namespace {

bool Inside(const char *text, const void *block, size_t size)
{
    const char *start = static_cast<const char *>(block);
    return text >= start && text + strlen(text) < start + size;
}

void CheckPasswd(const std::string &line)
{
    struct passwd *entry = nullptr;
    size_t size = 0;
    if (KESTUserDBPasswdUnpack(line.c_str(), &entry, &size) == 0) {
        const std::vector<std::string> fields =
            kest::core::Split(line, ":", kest::core::EmptyFields::kKeep);
        KEST_FUZZ_CHECK(fields.size() == 7 && !fields[0].empty());
        const char *texts[] = {entry->pw_name,  entry->pw_passwd, nullptr,        nullptr,
                               entry->pw_gecos, entry->pw_dir,    entry->pw_shell};
        for (size_t i = 0; i < 7; ++i) {
            KEST_FUZZ_CHECK(texts[i] == nullptr ||
                            (Inside(texts[i], entry, size) && fields[i] == texts[i]));
        }
        // An id of -1 is kept as the largest one, as the C library reads it.
        KEST_FUZZ_CHECK(entry->pw_uid ==
                        static_cast<uint32_t>(strtoll(fields[2].c_str(), nullptr, 10)));
        KEST_FUZZ_CHECK(entry->pw_gid ==
                        static_cast<uint32_t>(strtoll(fields[3].c_str(), nullptr, 10)));
    }
    free(entry);
}

void CheckShadow(const std::string &line)
{
    struct spwd *entry = nullptr;
    size_t size = 0;
    if (KESTUserDBShadowUnpack(line.c_str(), &entry, &size) == 0) {
        const std::vector<std::string> fields =
            kest::core::Split(line, ":", kest::core::EmptyFields::kKeep);
        KEST_FUZZ_CHECK(fields.size() == 9 && !fields[0].empty());
        KEST_FUZZ_CHECK(Inside(entry->sp_namp, entry, size) && fields[0] == entry->sp_namp);
        KEST_FUZZ_CHECK(Inside(entry->sp_pwdp, entry, size) && fields[1] == entry->sp_pwdp);
        const long numbers[] = {entry->sp_lstchg, entry->sp_min,   entry->sp_max,
                                entry->sp_warn,   entry->sp_inact, entry->sp_expire};
        for (size_t i = 0; i < 6; ++i) {
            const std::string &text = fields[2 + i];
            KEST_FUZZ_CHECK(numbers[i] == (text.empty() ? -1 : strtol(text.c_str(), nullptr, 10)));
        }
    }
    free(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A stored value is a C string: it ends at the first NUL.
    const char *text = reinterpret_cast<const char *>(data);
    const std::string line(text, strnlen(text, size));
    CheckPasswd(line);
    CheckShadow(line);
    return 0;
}
