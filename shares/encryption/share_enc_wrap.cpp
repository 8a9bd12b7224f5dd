/*
 * Runs the external tools that wrap, unwrap and rewrap a key file's passphrase. Wrap and Rewrap
 * send two lines through RunWithLines and judge by the result alone, while Unwrap sends one line
 * and reads the passphrase from the captured output. Failures are logged and returned as -1.
 */
#include "share_enc_wrap.h"

#include <cstring>

#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace kest::shares::enc {

namespace {

// Both lines of the unwrap tool's reply must fit here with their newlines, or PassphraseOfOutput
// finds no passphrase.
constexpr int kOutputSize = 1024;

// The two lines a wrap tool reads, cleared from memory afterwards.
class Lines {
public:
    Lines(const char *first, const char *second) : text_(std::string(first) + "\n" + second + "\n")
    {
    }
    // explicit_bzero is used because a plain memset just before the memory is freed may be
    // optimised away.
    ~Lines() { explicit_bzero(text_.data(), text_.size()); }
    Lines(const Lines &) = delete;
    Lines &operator=(const Lines &) = delete;
    const char *Data() const { return text_.data(); }
    int Size() const { return static_cast<int>(text_.size()); }

private:
    std::string text_;
};

// Only the tool and the key path go into argv, since other processes can often read a command
// line. Callers that need no output pass null and 0.
int RunWithLines(const char *tool, const char *keyPath, const Lines &lines, char *out, int cbOut)
{
    char *argv[] = {const_cast<char *>(tool), const_cast<char *>(keyPath), nullptr};
    return QLIBIProcExecvPiped(tool, argv, lines.Data(), lines.Size(), out, cbOut);
}

}  // namespace

int Wrap(const char *keyPath, const char *passphrase, const char *password)
{
    // The order is fixed: the passphrase to protect comes first, then the password protecting it.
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
    char *argv[] = {const_cast<char *>(KEST_SHARE_ENC_UNWRAP), const_cast<char *>(keyPath),
                    nullptr};
    std::string input = std::string(password) + "\n";
    int rc = QLIBIProcExecvPiped(KEST_SHARE_ENC_UNWRAP, argv, input.data(),
                                 static_cast<int>(input.size()), out, sizeof out);
    explicit_bzero(input.data(), input.size());
    if (rc < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d popen failed.");
        return -1;
    }
    bool found = PassphraseOfOutput(out, passphrase);
    // The buffer is wiped once the passphrase is copied out and before the result is checked, so a
    // mismatch clears it too.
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
    if (second == nullptr || end == nullptr || end == second + 1) {
        return false;
    }
    passphrase->assign(second + 1, end);
    return true;
}

int Rewrap(const char *keyPath, const char *oldPassword, const char *newPassword)
{
    // The old password is the first line and the new one the second; swapped, the tool would try
    // to open the key with the new password.
    Lines lines(oldPassword, newPassword);
    if (RunWithLines(KEST_SHARE_ENC_REWRAP, keyPath, lines, nullptr, 0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d rewrap key failed.");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace kest::shares::enc
