/*
 * Reads a process's name, state, parent and ids from its status file in /proc into a record
 * allocated for the caller. QLIBCProcGetByPid loads the file as a list of lines, and Parse takes
 * the fields one after another through ReadField, which finds each with FieldOf. The first field
 * that is missing or does not parse ends the work, and the record is freed. On success the caller
 * owns it and releases it with QLIBCProcInfoFree.
 */
#include "qlib_proc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

namespace {

// The text after "<key>:" of the status line with that key, or null. Fields
// are found by name: kernels differ in the order of the lines.
const char *FieldOf(const QLIBSZLIST *lines, const char *key)
{
    size_t length = strlen(key);
    for (int i = 0; i < QLIBCSzListCount(lines); ++i) {
        const char *line = QLIBCSzListItem(lines, i);
        // The colon must follow at once, so that a key does not match a longer one that starts
        // with it: "Uid" finds "Uid:" and returns the text right after the colon, blanks included.
        if (strncmp(line, key, length) == 0 && line[length] == ':') {
            return line + length + 1;
        }
    }
    return nullptr;
}

// Reads one field, logging a line that does not parse. False with
// QLIB_ERR_OPERATION.
template <typename Parse>
bool ReadField(const QLIBSZLIST *lines, const char *key, const std::string &path, Parse parse)
{
    const char *text = FieldOf(lines, key);
    if (text == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return false;
    }
    if (!parse(text)) {
        const char *file = path.c_str();
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        QLIB_LOG(LOG_ERR, "%s:%d Fail to parse %s from %s" QLIB_ERR_FMT, key, file, QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

bool Parse(const QLIBSZLIST *lines, const std::string &path, QLIBPROCINFO *info)
{
    return ReadField(lines, "Name", path,
                     [&](const char *text) {
                         // The whole name: it may hold blanks.
                         text += strspn(text, "\t ");
                         // Works whether or not the line still ends in a newline.
                         size_t length = strcspn(text, "\n");
                         if (length == 0) {
                             return false;
                         }
                         // A name too long for szName is cut, and still ends in a terminator.
                         snprintf(info->szName, sizeof info->szName, "%.*s",
                                  static_cast<int>(length), text);
                         return true;
                     }) &&
           ReadField(lines, "State", path,
                     [&](const char *text) { return sscanf(text, " %c", &info->state) == 1; }) &&
           ReadField(lines, "PPid", path,
                     [&](const char *text) { return sscanf(text, "%d", &info->ppid) == 1; }) &&
           ReadField(lines, "Uid", path,
                     [&](const char *text) {
                         // The line holds the real, effective, saved and file system ids; sscanf
                         // does not count the skipped ones, so two is a full match.
                         return sscanf(text, "%d %d %*d %*d", &info->uid, &info->euid) == 2;
                     }) &&
           ReadField(lines, "Gid", path, [&](const char *text) {
               return sscanf(text, "%d %d %*d %*d", &info->gid, &info->egid) == 2;
           });
}

}  // namespace

int QLIBCProcGetByPid(int pid, QLIBPROCINFO **ppInfo)
{
    QLIB_ARG_CHECK(0 < pid, pid, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != ppInfo, "((void *)0) != ppInfo", 0, -1);

    std::string path = "/proc/" + std::to_string(pid) + "/status";
    PQLIBSZLIST lines = QLIBCSzListAlloc(1024);
    if (lines == nullptr) {
        return -1;
    }
    QLIBPROCINFO *info = nullptr;
    if (QLIBCFileReadLines(path.c_str(), &lines) == 0) {
        info = static_cast<QLIBPROCINFO *>(calloc(1, sizeof *info));
        if (info == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        } else if (Parse(lines, path, info)) {
            // The pid is the one asked for, not read from the file.
            info->pid = pid;
        } else {
            free(info);
            info = nullptr;
        }
    }
    QLIBCSzListFree(lines);
    // On failure *ppInfo is left as it was.
    if (info == nullptr) {
        return -1;
    }
    *ppInfo = info;
    return 0;
}

void QLIBCProcInfoFree(QLIBPROCINFO *pInfo)
{
    free(pInfo);
}
