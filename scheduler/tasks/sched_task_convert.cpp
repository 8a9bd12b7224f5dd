/*
 * Converts tasks to and from the key and value pairs of a section by walking the parameter table,
 * so no field is named here except the command. Writing stores every converted row as text and
 * then replaces the command by its base64 form, which keeps its line feeds. Reading fills the rows
 * from pairs or defaults and decodes the command last. A backend's default task takes the same
 * reading path through a temporary hash, without the decoding.
 */
#include <cstring>
#include <string>
#include <syslog.h>
#include <vector>

#include "kestsched.h"
#include "qlib_base64.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sched_parm.h"

namespace {

using kest::scheduler::kParmRows;
using kest::scheduler::kRowCmd;
using kest::scheduler::ParmTableFor;

constexpr size_t kValueSize = 4095;
// Base64 makes 4 characters of every 3 bytes, so even a full command field of 16384 bytes gives
// 21848 characters and fits.
constexpr size_t kBase64Size = 32768;
constexpr int kHashSize = 1024;

// A line feed would end the pair in the section; the blank keeps the rest.
std::string OnOneLine(std::string value)
{
    for (char &c : value) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return value;
}

bool SetPair(PQLIBSZHASH *ppHash, const char *key, const std::string &value)
{
    if (QLIBCSzHashSetValue(ppHash, key, OnOneLine(value).c_str()) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Set hash value failed. key:[%s], val:[%s]. " QLIB_ERR_FMT, key,
                 value.c_str(), QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

}  // namespace

int KESTSchedTaskConvertToHash(PQLIBSZHASH *ppHash, const KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(((void *)0) != ppHash, 0, -1);
    QLIB_ARG_CHECK(((void *)0) != *ppHash, 0, -1);
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    // Bounded by the field, since the command may lack a terminator; this length is also what the
    // encoder gets below.
    size_t cmdLength = strnlen(pTask->szCmd, sizeof pTask->szCmd);
    if (cmdLength > KEST_SCHED_CMD_MAX) {
        QLIB_LOG(LOG_ERR, "%s:%d Command too long to store. id:[%ld] length:[%u]",
                 static_cast<long>(pTask->id), static_cast<unsigned>(cmdLength));
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // Done only after the length check, so a refused command leaves the caller's hash as it was.
    // Clearing also keeps an old pair from surviving when its row is passed over below.
    QLIBCSzHashClear(*ppHash);
    // The rows only read the task.
    auto table = ParmTableFor(const_cast<KEST_SCHED_TASK *>(pTask));
    for (int i = 0; i < kParmRows; ++i) {
        const KEST_SCHED_PARM &row = table.rows[i];
        if (row.converted != 1) {
            continue;
        }
        if (row.enumeration != nullptr) {
            const char *name =
                KESTSchedEnumNameGet(row.enumeration, *static_cast<int32_t *>(row.field));
            // A number without a name writes no pair and is no failure here. State and type are
            // required rows, so reading such a section back stops at the missing key.
            if (name != nullptr && !SetPair(ppHash, row.key, name)) {
                return -1;
            }
        } else if (row.ToHashStr != nullptr) {
            char text[kValueSize] = {};
            if (row.ToHashStr(row.field, text, sizeof text) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d parm_table[%d].ToHashStr failed.", i);
                return -1;
            }
            if (!SetPair(ppHash, row.key, text)) {
                return -1;
            }
        } else {
            // No further than the field: a record written around the
            // setters may leave a text unterminated.
            const char *text = static_cast<const char *>(row.field);
            if (!SetPair(ppHash, row.key,
                         std::string(text, strnlen(text, static_cast<size_t>(row.size))))) {
                return -1;
            }
        }
    }

    // Only the presence of the pair is tested; its value is the one-line copy and is not what gets
    // encoded.
    const char *cmd = QLIBCSzHashGetValue(*ppHash, "cmd");
    if (cmd == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get cmd in hash");
        return -1;
    }
    // From the record, not the hash: the hash holds line feeds as blanks.
    std::vector<char> encoded(kBase64Size);
    if (KESTEncodingBase64Encode(pTask->szCmd, cmdLength, encoded.data(), encoded.size(), 0) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Base64 encoding failed. [%s] " QLIB_ERR_FMT, pTask->szCmd,
                 QLIB_ERR_ARGS);
        return -1;
    }
    // Overwrites the plain command the loop stored. On any -1 after the clearing the hash is only
    // partly filled, so the caller must not store it.
    if (QLIBCSzHashSetValue(ppHash, "cmd", encoded.data()) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d set hash failed. key:[cmd], val:[%s] " QLIB_ERR_FMT,
                 encoded.data(), QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Undoes KESTSchedTaskConvertToHash, except that a line feed in a text other than the command
// comes back as a blank.
int KESTSchedTaskConvertFromHash(KEST_SCHED_TASK *pTask, const QLIBSZHASH *pHash)
{
    QLIB_ARG_CHECK(((void *)0) != pHash, 0, -1);
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    return kest::scheduler::TaskFillFromHash(pTask, pHash, true);
}

namespace kest::scheduler {

// Rows are written in table order straight into the task, so after -1 the rows before the failing
// one have already changed.
int TaskFillFromHash(KEST_SCHED_TASK *pTask, const QLIBSZHASH *pHash, bool decodeCmd)
{
    auto table = ParmTableFor(pTask);
    for (int i = 0; i < kParmRows; ++i) {
        const KEST_SCHED_PARM &row = table.rows[i];
        if (row.converted != 1) {
            continue;
        }
        const char *value = QLIBCSzHashGetValue(pHash, row.key);
        // Stops before the default is used, so the default of a required row has no effect on this
        // path.
        if (value == nullptr && row.required == 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Get hash value failed. key:[%s]. " QLIB_ERR_FMT, row.key,
                     QLIB_ERR_ARGS);
            return -1;
        }
        if (value == nullptr) {
            value = row.defaultValue;
        }
        if (row.enumeration != nullptr) {
            // An unknown name is no failure: the field keeps what it held.
            int32_t named = -1;
            for (const KEST_SCHED_ENUM *e = row.enumeration; e->name != nullptr; ++e) {
                if (strcmp(e->name, value) == 0) {
                    named = e->value;
                    break;
                }
            }
            // -1 stands for "no match", so a listed name with the value -1 could not be stored.
            if (named != -1) {
                *static_cast<int32_t *>(row.field) = named;
            }
        } else if (row.fnFromHashStr != nullptr) {
            // Defaults pass through the same converter as stored values, so they must be valid
            // texts for it, such as "2012" for the start year.
            if (row.fnFromHashStr(row.field, value) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d parm_table[%d].fnFromHashStr failed.", i);
                return -1;
            }
        } else {
            // A value longer than the field is cut without a failure.
            snprintf(static_cast<char *>(row.field), static_cast<size_t>(row.size), "%s", value);
        }
    }
    if (!decodeCmd) {
        return 0;
    }

    // The field holds at most 16383 characters of base64 here.
    std::string encoded = pTask->szCmd;
    size_t decoded = sizeof pTask->szCmd;
    // Reads from the copy because the result overwrites the field. The length goes in as the room
    // available and comes back as the bytes written: "aGk=" becomes "hi" with a length of 2, and
    // the terminator goes to index 2.
    if (KESTEncodingBase64Decode(encoded.c_str(), encoded.size(), pTask->szCmd, &decoded) != 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        QLIB_LOG(LOG_ERR, "%s:%d Base64 decoding failed. [%s] " QLIB_ERR_FMT, encoded.c_str(),
                 QLIB_ERR_ARGS);
        return -1;
    }
    // 16383 characters decode to far fewer bytes: the terminator fits.
    pTask->szCmd[decoded < sizeof pTask->szCmd ? decoded : sizeof pTask->szCmd - 1] = '\0';
    return 0;
}

// The pairs must include every required row, or the fill fails: id, run hour, run min, name, app,
// app name, action, cmd, state and type.
int DefaultTaskFill(KEST_SCHED_TASK *pTask,
                    std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    PQLIBSZHASH defaults = QLIBCSzHashAlloc(kHashSize);
    if (defaults == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Alloc hash failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    int result = 0;
    for (const auto &pair : pairs) {
        if (QLIBCSzHashSetValue(&defaults, pair.first, pair.second) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Set hash value failed. key:[%s], val:[%s]. " QLIB_ERR_FMT,
                     pair.first, pair.second, QLIB_ERR_ARGS);
            result = -1;
            break;
        }
    }
    if (result == 0) {
        // The pairs hold the command as plain text, so decoding it here would fail or garble it.
        result = TaskFillFromHash(pTask, defaults, false);
    }
    // Reached on success and failure alike. The task keeps copies of the values and no pointer
    // into the hash, so freeing it does not affect the task.
    QLIBCSzHashFree(defaults);
    return result;
}

}  // namespace kest::scheduler
