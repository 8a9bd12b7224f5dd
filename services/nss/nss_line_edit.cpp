/*
 * Edits a name-service line in memory, appending a source or cutting it out, and reports whether
 * the text changed so that the caller can spare the write.
 */
#include "nss_line_edit.h"

#include "qlib_file.h"

namespace {

// The line without the first " source", else without the first "source".
bool RemoveSource(std::string &line, const std::string &source)
{
    // The blank goes with the source: "passwd: files ldap" becomes "passwd: files", with no blank
    // left at the end.
    size_t at = line.find(" " + source);
    if (at != std::string::npos) {
        line.erase(at, source.size() + 1);
        return true;
    }
    at = line.find(source);
    if (at != std::string::npos) {
        line.erase(at, source.size());
        return true;
    }
    return false;
}

}  // namespace

int kest::services::NssLineEdit(std::string &line, const char *source, int enable)
{
    bool present = QLIBCFileLineMatch(line.c_str(), source, 0) == 1;
    if (enable == 1 && !present) {
        line += std::string(" ") + source;
        return 1;
    }
    if (enable == 0 && present) {
        return RemoveSource(line, source) ? 1 : -1;
    }
    return 0;
}
