#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"

namespace {

constexpr const char *kSmbPasswd = "/usr/kest/etc/private/smbpasswd";
constexpr unsigned long kFirstUserId = 1024;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An entry "name:uid:..." whose uid belongs to a system account.
bool IsSystemAccount(const char *line)
{
    const char *text = line + strspn(line, " \t");
    if (*text == '\0' || *text == '#' || *text == '\n' || *text == '\r') {
        return false;
    }
    const char *colon = strchr(text, ':');
    if (colon == nullptr || !IsDigit(colon[1])) {
        return false;
    }
    unsigned long uid = 0;
    const char *digit = colon + 1;
    for (; IsDigit(*digit); ++digit) {
        // Any number from the first user's on is a user's: stop counting there.
        if (uid < kFirstUserId) {
            uid = uid * 10 + static_cast<unsigned long>(*digit - '0');
        }
    }
    return *digit == ':' && uid < kFirstUserId;
}

// The entry's user name: what a log line may say of it (the rest holds the
// password hashes).
std::string UserField(const char *line)
{
    return std::string(line, strcspn(line, ":\n"));
}

}  // namespace

int UpdateSmbPasswd(void)
{
    FILE *in = fopen(kSmbPasswd, "re");
    if (in == nullptr) {
        return -1;
    }
    // Readable and writable by its owner only, as the file must be.
    kest::core::ReplaceOptions options;
    options.mode = 0600;
    kest::core::Replacement out;
    if (!out.Begin(kSmbPasswd, options) || out.Out() == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d mkstemp tmpfile failed, %m");
        fclose(in);
        return -1;
    }
    char *line = nullptr;
    size_t capacity = 0;
    for (ssize_t length; (length = getline(&line, &capacity, in)) >= 0;) {
        if (IsSystemAccount(line)) {
            continue;
        }
        if (fwrite(line, 1, static_cast<size_t>(length), out.Out()) !=
            static_cast<size_t>(length)) {
            MIGRATION_LOG(LOG_ERR, "%s:%d fputs failed (%m) %s", UserField(line).c_str());
        }
    }
    free(line);
    int result = 0;
    // getline stops short of the end also when it has no memory for a line.
    const int readError = ferror(in);
    const int writeError = ferror(out.Out());
    if (readError != 0 || !feof(in)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d read smbpasswd failed (%m) %d", readError);
        result = -1;
    } else if (writeError != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d write [%s] failed (%m) %d", out.TemporaryPath().c_str(),
                      writeError);
        result = -1;
    }
    fclose(in);
    if (result == 0) {
        std::string temp = out.TemporaryPath();
        if (out.Commit() != kest::core::ReplaceStep::kDone) {
            MIGRATION_LOG(LOG_ERR, "%s:%d write [%s] failed (%m) %d", temp.c_str(), 1);
            result = -1;
        }
    }
    return result;
}
