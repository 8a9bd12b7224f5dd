/*
 * Supplies helpers for encrypted shares: key path and password lookup, hashing, share record
 * loading, key wrapping through external tools, and preparing mount folders. Wrap, Rewrap and
 * Unwrap feed their secrets to a child process as newline-ended lines, and Unwrap hands the tool's
 * reply to PassphraseOfOutput. Nothing is kept between calls; results travel through the context,
 * the output parameters and the QLIB error code.
 */
#include "share_enc_internal.h"

#include <crypt.h>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "file-copy/file_tool.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "qlib_unicode.h"
#include "share-changes/share_set_steps.h"

namespace kest::shares::enc {

namespace {

constexpr int kOutputSize = 1024;

// The two lines a wrap tool reads, cleared from memory afterwards.
class Lines {
public:
    // Each text gets its own newline: "a" and "b" become "a\nb\n", so Size() is 4. Neither text
    // may hold a newline itself, or the tool would see an extra line.
    Lines(const char *first, const char *second)
        : text_(std::string(first) + "\n" + second + "\n")
    {
    }
    ~Lines() { explicit_bzero(text_.data(), text_.size()); }
    Lines(const Lines &) = delete;
    Lines &operator=(const Lines &) = delete;
    const char *Data() const { return text_.data(); }
    int Size() const { return static_cast<int>(text_.size()); }

private:
    std::string text_;
};

int RunWithLines(const char *tool, const char *keyPath, const Lines &lines, char *out, int cbOut)
{
    char *argv[] = {const_cast<char *>(tool), const_cast<char *>(keyPath), nullptr};
    return QLIBIProcExecvPiped(tool, argv, lines.Data(), lines.Size(), out, cbOut);
}

}  // namespace

const char *ExportPassword()
{
    return KEST_SHARE_KEY_SETTING;
}

void DefaultKeyPath(KEST_SHARE_ENC_CTX *ctx)
{
    if (ctx->szKeyPath[0] == '\0') {
        snprintf(ctx->szKeyPath, sizeof ctx->szKeyPath, "%s/%s", KEST_SHARE_ENC_KEY_DIR, ctx->szShareName);
    }
}

int KeyPathAndPassword(KEST_SHARE_ENC_CTX *ctx, char *password)
{
    DefaultKeyPath(ctx);
    return KESTShareEncryptionWrapPasswordGet(ctx->szShareName, password, KEST_SHARE_ENC_PASS_SIZE);
}

std::string Md5Crypt(const char *text, const char *setting)
{
    struct crypt_data data = {};
    const char *hash = crypt_r(text, setting, &data);
    // crypt_r reports failure as null or as a string starting with '*'; both become empty. The
    // hash can point into data, so it is copied before the wipe.
    std::string result = hash != nullptr && hash[0] != '*' ? hash : "";
    explicit_bzero(&data, sizeof data);
    return result;
}

int RecordOf(KEST_SHARE_ENC_CTX *ctx, Share *read, KESTSHARE **record, const char *message)
{
    if (ctx->pShare != nullptr) {
        *record = ctx->pShare;
        return 0;
    }
    KESTSHARE *share = nullptr;
    if (KESTShareGet(ctx->szShareName, &share) != 0) {
        KESTShareFree(share);
        QLIBCLog(LOG_ERR, message, QLIB_SOURCE_FILE, __LINE__, ctx->szShareName, QLIBCErrGet());
        return -1;
    }
    // From here read owns the record and *record only borrows it. When the context supplies the
    // record, read stays untouched, so a caller can tell the two cases apart.
    read->reset(share);
    *record = share;
    return 0;
}

int Wrap(const char *keyPath, const char *passphrase, const char *password)
{
    Lines lines(passphrase, password);
    if (RunWithLines(KEST_SHARE_ENC_WRAP, keyPath, lines, nullptr, 0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d wrap key failed.");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

int Unwrap(const char *keyPath, const char *password, std::string *passphrase)
{
    char out[kOutputSize];
    // Only the password line: the tool reads one.
    char *argv[] = {const_cast<char *>(KEST_SHARE_ENC_UNWRAP), const_cast<char *>(keyPath), nullptr};
    std::string input = std::string(password) + "\n";
    int rc = QLIBIProcExecvPiped(KEST_SHARE_ENC_UNWRAP, argv, input.data(), static_cast<int>(input.size()),
                                 out, sizeof out);
    explicit_bzero(input.data(), input.size());
    // Only a negative result ends the call here. For 0 or above the output decides, so a result of
    // 1 with a valid second line still succeeds.
    if (rc < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d popen failed.");
        return -1;
    }
    bool found = PassphraseOfOutput(out, passphrase);
    explicit_bzero(out, sizeof out);
    if (!found) {
        QLIB_LOG(LOG_ERR, "%s:%d output error [%s]. error=[%d/%m]", keyPath, rc);
        QLIB_ERR_SET(QLIB_ERR_PASSPHRASE_MISMATCH);
        return -1;
    }
    return 0;
}

bool PassphraseOfOutput(const char *output, std::string *passphrase)
{
    // The first line is the tool's own; the second the passphrase.
    const char *second = strchr(output, '\n');
    const char *end = second != nullptr ? strchr(second + 1, '\n') : nullptr;
    // second points at the newline ending line one, so the passphrase starts one past it.
    // "info\nabc\n" gives "abc"; "info\nabc" and "info\n\n" give false and leave passphrase
    // unchanged.
    if (second == nullptr || end == nullptr || end == second + 1) {
        return false;
    }
    passphrase->assign(second + 1, end);
    return true;
}

bool IsKeyBackupOf(const char *fileName, const char *shareName)
{
    char owner[257];
    char time[257];
    // "Docs@1700" matches the share "docs". "docs" alone fills one field and "@1700" none, so
    // neither counts as a backup.
    return sscanf(fileName, "%256[^@]@%256s", owner, time) == 2 &&
           QLIBCUnicodeUTF8StrCaseCmp(owner, shareName) == 0;
}

int Rewrap(const char *keyPath, const char *oldPassword, const char *newPassword)
{
    Lines lines(oldPassword, newPassword);
    if (RunWithLines(KEST_SHARE_ENC_REWRAP, keyPath, lines, nullptr, 0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d rewrap key failed.");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

int FolderReady(const char *path)
{
    int state = KESTShareCheckFolderState(path);
    if (state < 0) {
        return -1;
    }
    // A positive state leaves the folder as it stands, its mode included; only state 0 leads to a
    // rebuild.
    if (state == 0) {
        FileToolRun(kRm, {"-f", path});
        if (mkdir(path, 0700) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir(%s)", path);
            QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
            return -1;
        }
        // The umask can take bits from mkdir's mode but not from chmod's, so the wide mode is set
        // in this second step.
        chmod(path, 0777);
    }
    return 0;
}

bool HasEntries(const char *path)
{
    struct stat st;
    // The order matters: entries are looked for only once stat has shown a directory. A missing
    // path or a plain file gives false.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && ShareFolderOccupied(path);
}

}  // namespace kest::shares::enc
